/*
 * Raises each engine error through RaiseplError and checks the code and the finished message of
 * the caught exception. Caught turns a raise into a returned value, so the table test can compare
 * every code in one loop. Further tests cover how arguments enter the message and which exception
 * types a caller can catch.
 */
#include "engine/cube/base/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RaiseCase {
  TplxError code;
  // One entry for each placeholder in the message, two at most, because Caught passes no more.
  std::vector<std::string> args;
  const char* message;
};

// The branches need no break, since each call leaves by throwing. Should nothing be thrown, the
// code -1 makes the comparison fail.
EplError Caught(TplxError code, const std::vector<std::string>& args) {
  try {
    switch (args.size()) {
      case 0:
        RaiseplError(code);
      case 1:
        RaiseplError(code, {args[0]});
      default:
        RaiseplError(code, {args[0], args[1]});
    }
  } catch (const EplError& e) {
    return e;
  }
  return EplError(-1, "not raised");
}

TEST(EplError, EveryCodeRaisesItsMessage) {
  const RaiseCase cases[] = {
      {explError, {"disk full"}, "ZaviRozu error: disk full"},
      {explCustomCaptionNotSupported, {}, "Custom Caption is not supported"},
      {explGroupNotSupported, {}, "Group is not supported"},
      {explAddInOtherGroup, {}, "You can not add a value in the OTHER group"},
      {explPathSplitNotSupported, {}, "This is not a splitting path"},
      {explSplitPath, {}, "Path can not be splited"},
      {explDateSplitNotSupported, {}, "Date splitting is not supported"},
      {explTimeSplitNotSupported, {}, "Time splitting is not supported"},
      {explCustomSplitNotSupported, {}, "Custom spliting is not supported"},
      {explReferenceSplitNotSupported, {}, "Reference spliting is not supported"},
      {explOnlyForLoading, {}, "Function is only for data loading"},
      {explNotSupportedDuringLoading, {}, "Function is not supported during data loading"},
      {explTypeCanNotSplit, {"String", "Date"}, "Type String can not be splitted as Date"},
      {explCaptionNotSupported, {}, "Caption is not supported"},
      {explOrderNotSupported, {}, "Order is not supported"},
      {explTransactionAlreadyStarted, {}, "Transaction is already started"},
  };
  // Ties the table to the number of error codes, so a code added without a row here fails the
  // test.
  ASSERT_EQ(std::size(cases), static_cast<std::size_t>(plErrorCount));
  for (const RaiseCase& c : cases) {
    const EplError e = Caught(c.code, c.args);
    EXPECT_EQ(e.ErrorCode(), c.code);
    EXPECT_EQ(e.Message(), c.message) << "code " << c.code;
  }
}

TEST(EplError, ArgumentsAreNeverReadAsPatterns) {
  // The argument is inserted as plain text: its own %s and %d stay in the message and do not ask
  // for further arguments.
  EXPECT_EQ(Caught(explError, {"50%s %d done"}).Message(), "ZaviRozu error: 50%s %d done");
}

TEST(EplError, MissingArgumentIsAConversionErrorNotARead) {
  // The message has two placeholders and gets one argument, which must end in an exception and not
  // in a read past the list.
  EXPECT_THROW(RaiseplError(explTypeCanNotSplit, {"String"}), plat::EConvertError);
}

TEST(EplError, IsCaughtAsAPlatformError) {
  try {
    RaiseplError(explOrderNotSupported);
  } catch (const plat::Error& e) {
    // Handlers that know only the platform's base error still get the full message from what().
    EXPECT_STREQ(e.what(), "Order is not supported");
    return;
  }
  FAIL() << "not raised";
}

}  // namespace
