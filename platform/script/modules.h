#pragma once
// Run-time type modules: a host's bundle of class registrations for an
// engine, made for one engine and owned by it (Engine::AddModule), so the
// callbacks it registered may refer to it for as long as the engine lives.
//
// Hosts may also list module classes process-wide; AddListedModules gives an
// engine one new module of every listed class, so engines made by other
// hosts (a report's script, say) see the same classes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::script {

class Engine;

class Module {
 public:
  virtual ~Module() = default;
};

// Makes the module of a class for an engine; it registers what it serves.
using ModuleFactory = std::function<std::unique_ptr<Module>(Engine& engine)>;

// A second entry of a name replaces the first. Thread-safe.
void AddModuleClass(const std::string& name, ModuleFactory factory);
void RemoveModuleClass(const std::string& name);
std::vector<std::string> ModuleClassNames();
// One module of every listed class, in the order listed, handed to the engine.
void AddListedModules(Engine& engine);

}  // namespace plat::script
