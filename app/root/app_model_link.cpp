// AppModel: the linking between computers, made with the model.
#include "app/root/app_model.h"

#include "app/linking/mac_link.h"

void AppModel::wireLink() { link_ = std::make_unique<MacLink>(DnsSd::system()); }
