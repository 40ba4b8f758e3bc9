#pragma once
// The filters of a filter manager. Position 0 of every manager's list holds
// the unique-values filter (field_filters.h); the other kinds are named
// placeholders that let every row pass.

#include <cstdint>
#include <string>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/base/list.h"

class TplxFilterManager;
class TplxXMLItem;

PLX_ENUM(TplxFilterType, std::uint8_t, ft_ByUniqueValue, ft_ByEvent, ft_ByScript,
         ft_BySimpleExpression);

class TplxFilter {
 public:
  TplxFilter(TplxFilterManager* AFilterManager, const std::string& AName,
             const std::string& ACaption);
  virtual ~TplxFilter() = default;
  TplxFilter(const TplxFilter&) = delete;
  TplxFilter& operator=(const TplxFilter&) = delete;

  virtual void Open() {}
  virtual void Close() {}
  // True when the row passes.
  virtual bool TestRecByFilter(std::int32_t ARecIndex) = 0;
  virtual void BeginUpdate() {}
  virtual bool EndUpdate() { return true; }
  virtual void RollBack() {}
  virtual std::string GetDescription() { return {}; }
  virtual bool GetHasFilteredValues() { return true; }
  virtual void ResetFilter() = 0;
  // Appends the filter's element under AItem.
  virtual void SaveToXML(TplxXMLItem& AItem) = 0;
  virtual void LoadFromXML(const TplxXMLItem& AItem) = 0;

  // Resets the row count; true when the filter takes part in the calculation.
  bool StartCalcFilter();
  // True when the row fails the filter; the row is then counted.
  bool CalcFilterOnRec(std::int32_t ARecIndex) {
    if (TestRecByFilter(ARecIndex)) return false;
    ++FFilterRecCount;
    return true;
  }
  void StopCalcFilter() {}

  TplxFilterType FilterType() const { return FFilterType; }
  bool Active() const { return FActive; }
  // A change recalculates inside the manager's bracket.
  void SetActive(bool Value);
  const std::string& Name() const { return FName; }
  // Taken only when it differs and no other filter of the manager has it.
  void SetName(const std::string& Value);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  std::string Description() { return GetDescription(); }
  std::int32_t FilterRecCount() const { return FFilterRecCount; }
  TplxFilterManager* FilterManager() const { return FFilterManager; }

 protected:
  std::int32_t FFilterRecCount = 0;
  TplxFilterType FFilterType = ft_ByUniqueValue;
  TplxFilterManager* FFilterManager;
  bool FActive = true;
  std::string FCaption;
  std::string FName;
};

// A filter kind without a body: every row passes; reset, save and load do nothing.
class TplxEmptyBodyFilter : public TplxFilter {
 public:
  bool TestRecByFilter(std::int32_t) override { return true; }
  void ResetFilter() override {}
  void SaveToXML(TplxXMLItem&) override {}
  void LoadFromXML(const TplxXMLItem&) override {}

 protected:
  TplxEmptyBodyFilter(TplxFilterManager* AFilterManager, const std::string& AName,
                      const std::string& ACaption, TplxFilterType AType)
      : TplxFilter(AFilterManager, AName, ACaption) {
    FFilterType = AType;
  }
};

class TplxEventFilter : public TplxEmptyBodyFilter {
 public:
  TplxEventFilter(TplxFilterManager* AFilterManager, const std::string& AName,
                  const std::string& ACaption)
      : TplxEmptyBodyFilter(AFilterManager, AName, ACaption, ft_ByEvent) {}
};

class TplxScriptFilter : public TplxEmptyBodyFilter {
 public:
  TplxScriptFilter(TplxFilterManager* AFilterManager, const std::string& AName,
                   const std::string& ACaption)
      : TplxEmptyBodyFilter(AFilterManager, AName, ACaption, ft_ByScript) {}
};

class TplxExpFilter : public TplxEmptyBodyFilter {
 public:
  TplxExpFilter(TplxFilterManager* AFilterManager, const std::string& AName,
                const std::string& ACaption)
      : TplxEmptyBodyFilter(AFilterManager, AName, ACaption, ft_BySimpleExpression) {}
};

// The manager's filter list; it owns its filters.
class TplxFilters : public TplxList {
 public:
  TplxFilters() { SetOwnsItems<TplxFilter>(); }

  TplxFilter* Items(std::int32_t Index) const {
    return static_cast<TplxFilter*>(TplxList::Items(Index));
  }
};
