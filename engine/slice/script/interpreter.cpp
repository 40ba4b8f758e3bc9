#include "engine/slice/script/interpreter.h"

#include "engine/cube/base/script_code.h"

namespace {

constexpr const char* cplDefaultScriptLanguage = "PascalScript";

// The script text and language of a slice; nothing is compiled here yet.
class TplxScriptInterpreter : public IplInterpreter {
 public:
  explicit TplxScriptInterpreter(TComponent* AOwner) : FOwner(AOwner) {
    plxEmptyCode(FScript, FScriptLanguage);
  }

  std::string GetErrorMsg() const override { return FErrorMsg; }
  bool GetCompiled() const override { return FCompiled; }
  void DoInterpreterCreated(TComponent* ASender,
                            const TplxInterpreterCreated& AOnInterpreterCreated) override {
    if (AOnInterpreterCreated) AOnInterpreterCreated(ASender, this);
  }
  TplxScriptStringList* GetScript() override { return &FScript; }
  void SetScript(const plat::StringList& AScript) override { FScript = AScript; }
  std::string GetScriptLanguage() const override { return FScriptLanguage; }
  void SetScriptLanguage(const std::string& Value) override {
    FScriptLanguage = Value.empty() ? cplDefaultScriptLanguage : Value;
  }
  void Clear() override {
    FScript.Clear();
    FCompiled = false;
  }

  TComponent* Owner() const { return FOwner; }

 private:
  TComponent* FOwner;
  TplxScriptStringList FScript;
  std::string FScriptLanguage = cplDefaultScriptLanguage;
  std::string FErrorMsg;
  bool FCompiled = false;
};

}  // namespace

std::unique_ptr<IplInterpreter> CreateInterpreter(TComponent* AOwner) {
  return std::make_unique<TplxScriptInterpreter>(AOwner);
}
