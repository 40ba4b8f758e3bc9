/*
 * Keeps one process-wide pointer to the hooks; it is borrowed and never deleted here.
 */
#include "platform/widgets/window_hooks.h"

namespace plat::widgets {

namespace {

TWindowHooks*& Installed() {
  static TWindowHooks* hooks = nullptr;
  return hooks;
}

}  // namespace

void SetWindowHooks(TWindowHooks* Hooks) {
  Installed() = Hooks;
}

TWindowHooks* WindowHooks() {
  return Installed();
}

}  // namespace plat::widgets
