/*
 * Turns script text into a Program and resolves type names for both the script parser and the
 * engine's registrations. Compile builds a Parser whose Run fills prog_ while parsing, sizes the
 * main frame last and hands the program over; ParseSignature uses the same parser for a single
 * header without a program. Names meet in lower case, the script's own first and then the engine's
 * lookup callback.
 */
#include "platform/script/compiler.h"

#include "platform/rtl/text.h"
#include "platform/script/parser.h"

namespace plat::script {

// The name is folded to lower case because Names is keyed that way. A name that exists but stands
// for a variable, constant or type gives null, just as an unknown one does.
const Procedure* Program::FindProc(std::string_view name) const {
  auto it = Names.find(plat::AsciiLower(name));
  if (it == Names.end() || it->second.Kind != Resolved::K::Proc) return nullptr;
  return it->second.Proc;
}

const Type* ResolveTypeName(const std::string& name, const NameLookup& lookup,
                            std::vector<std::unique_ptr<Type>>& made) {
  if (name.empty()) return &VariantType();
  // Built-in names are tried before the lookup, so a registration of the same name cannot hide
  // them here.
  if (const Type* t = BuiltinType(name)) return t;
  Resolved r;
  if (!lookup || !lookup(plat::AsciiLower(name), r)) return nullptr;
  if (r.Kind == Resolved::K::Type) return r.T;
  if (r.Kind != Resolved::K::Class) return nullptr;
  // An object type made earlier for the same class is reused, so within one list a class has one
  // Type address. Engine::AddVariable relies on this when it compares types by pointer.
  for (const auto& t : made) {
    if (t->Kind == TypeKind::Object && t->Class == r.Class) return t.get();
  }
  auto t = std::make_unique<Type>();
  t->Kind = TypeKind::Object;
  t->Name = r.Class->Name();
  t->Class = r.Class;
  made.push_back(std::move(t));
  return made.back().get();
}

std::unique_ptr<Program> Parser::Run() {
  try {
    prog_ = std::make_unique<Program>();
    prog_->Main = std::make_unique<Procedure>();
    prog_->Main->Name = "(main)";
    prog_->Main->Objects = objects_;
    // Slot 0 of a frame is the result slot, which Engine::Run reads after the call, so it must
    // exist before parsing adds any variable.
    prog_->Main->SlotTypes.push_back(&VariantType());
    ParseProgram();
    FinishFrame(*prog_->Main);
    return std::move(prog_);
  } catch (const ScriptError& e) {
    // A positive line means the error already carries its position; one without gets the position
    // the parser has reached.
    if (e.Line() > 0) throw;
    ErrorAt(e.Text(), Here());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // A conversion of a constant (a bound, an initial value) that failed.
    ErrorAt(e.what(), Here());
  }
}

Signature Parser::HeaderOnly() {
  Signature sig;
  const Tok k = Cur().Kind;
  if (k != Tok::Procedure && k != Tok::Function) Error("'procedure' or 'function' expected");
  Next();
  sig.IsFunction = k == Tok::Function;
  sig.Name = ExpectIdent();
  if (Accept(Tok::LParen)) {
    if (!Accept(Tok::RParen)) {
      for (;;) {
        ParseParamGroup(sig.Params, nullptr);
        if (Accept(Tok::RParen)) break;
        Expect(Tok::Semi);
      }
    }
  }
  if (sig.IsFunction) {
    Expect(Tok::Colon);
    sig.ResultType = ParseTypeNameText();
  }
  Accept(Tok::Semi);
  if (Cur().Kind != Tok::End) Error("End of declaration expected");
  return sig;
}

// The script's own declarations win over the lookup, so a script can redeclare a name that the
// engine or its parent registered.
bool Parser::FindGlobal(const std::string& lower, Resolved& out) const {
  auto it = prog_->Names.find(lower);
  if (it != prog_->Names.end()) {
    out = it->second;
    return true;
  }
  return lookup_ && lookup_(lower, out);
}

void Parser::DeclareGlobal(const std::string& name, Resolved r, Pos p) {
  const std::string lower = plat::AsciiLower(name);
  if (prog_->Names.count(lower)) ErrorAt("Identifier redeclared: '" + name + "'", p);
  prog_->Names.emplace(lower, std::move(r));
}

void Parser::DeclareLocal(const std::string& name, LocalSym s, Pos p) {
  const std::string lower = plat::AsciiLower(name);
  if (scope_->Names.count(lower)) ErrorAt("Identifier redeclared: '" + name + "'", p);
  scope_->Names.emplace(lower, std::move(s));
}

int Parser::NewSlot(const Type* t) {
  Procedure& p = *scope_->P;
  // The slot number is the type's index in SlotTypes: with the result slot alone present, the
  // first new slot is 1.
  p.SlotTypes.push_back(t);
  return static_cast<int>(p.SlotTypes.size()) - 1;
}

void Parser::FinishFrame(Procedure& p) {
  // Init is rebuilt with one zero value per slot, so this must run after the last NewSlot for the
  // procedure; Engine::Run indexes Init by slot number.
  p.Init.clear();
  for (const Type* t : p.SlotTypes) p.Init.push_back(ZeroValue(*t));
}

const Type* Parser::TypeByName(const std::string& name, Pos p) {
  const Type* t = ResolveTypeName(
      name, [this](const std::string& lower, Resolved& r) { return FindGlobal(lower, r); },
      prog_->Types);
  if (!t) ErrorAt("Unknown type '" + name + "'", p);
  return t;
}

std::unique_ptr<Program> Compile(std::string_view source, const NameLookup& lookup,
                                 ObjectTable* objects, const Limits& limits) {
  return Parser(source, lookup, objects, limits).Run();
}

Signature ParseSignature(std::string_view declaration) {
  const NameLookup none;
  return Parser(declaration, none, nullptr, Limits{}).HeaderOnly();
}

}  // namespace plat::script
