/*
 * Keeps the process-wide list of module factories by name and makes modules from it for an engine.
 * Every access to the list takes its lock; AddListedModules copies the factories under the lock
 * and calls them after releasing it.
 */
#include "platform/script/modules.h"

#include <mutex>
#include <utility>

#include "platform/script/engine.h"

namespace plat::script {

namespace {

struct ModuleClasses {
  std::mutex Lock;
  std::vector<std::pair<std::string, ModuleFactory>> List;
};

// Created on first use, so classes can be listed even during static initialisation.
ModuleClasses& Classes() {
  static ModuleClasses classes;
  return classes;
}

}  // namespace

void AddModuleClass(const std::string& name, ModuleFactory factory) {
  ModuleClasses& c = Classes();
  std::lock_guard<std::mutex> lock(c.Lock);
  // Names match by exact case; a replaced entry keeps its place in the order.
  for (auto& entry : c.List) {
    if (entry.first == name) {
      entry.second = std::move(factory);
      return;
    }
  }
  c.List.emplace_back(name, std::move(factory));
}

void RemoveModuleClass(const std::string& name) {
  ModuleClasses& c = Classes();
  std::lock_guard<std::mutex> lock(c.Lock);
  std::erase_if(c.List, [&](const auto& entry) { return entry.first == name; });
}

std::vector<std::string> ModuleClassNames() {
  ModuleClasses& c = Classes();
  std::lock_guard<std::mutex> lock(c.Lock);
  std::vector<std::string> names;
  for (const auto& entry : c.List) names.push_back(entry.first);
  return names;
}

void AddListedModules(Engine& engine) {
  std::vector<ModuleFactory> factories;
  {
    ModuleClasses& c = Classes();
    std::lock_guard<std::mutex> lock(c.Lock);
    for (const auto& entry : c.List) factories.push_back(entry.second);
  }
  // Made outside the lock: a factory may itself list or look up classes.
  for (const ModuleFactory& make : factories) {
    // A factory may return null to add nothing.
    if (std::unique_ptr<Module> m = make(engine)) engine.AddModule(std::move(m));
  }
}

}  // namespace plat::script
