#include "platform/host_name.h"

QString HostName::pretty() { return {}; }
QString HostName::machineId() { return {}; }
