/*
 * Gives every page service an empty default that ignores its arguments, so a derived class
 * overrides only the channels it can serve.
 */
#include "bridge/bridge_services.h"

BridgeServices::~BridgeServices() = default;

void BridgeServices::touchId(std::shared_ptr<PageTarget>) {}

void BridgeServices::cacheSample(const PageValue &, std::shared_ptr<PageTarget>) {}

void BridgeServices::nativeDrag(const PageValue &, std::shared_ptr<PageTarget>) {}

void BridgeServices::openPlugin(const PageValue &, std::shared_ptr<PageTarget>) {}

void BridgeServices::nativeHttp(const PageValue &, std::shared_ptr<PageTarget>) {}
