/*
 * Defines the destructor that lets page targets be deleted through the interface.
 */
#include "bridge/page_target.h"

PageTarget::~PageTarget() = default;
