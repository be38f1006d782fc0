/*
 * Anchors the interface's vtable here through its one out-of-line virtual member.
 */
#include "platform/secret_store.h"

SecretStore::~SecretStore() = default;
