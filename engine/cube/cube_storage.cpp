// The cube's side of the cube file: saving, loading and appending files and
// streams, with the cube's state, timing and alerts around the reader.

#include <exception>

#include "engine/cube/cube.h"
#include "engine/cube/cube_file_content.h"
#include "engine/cube/fields/split_manager.h"
#include "engine/cube/file/cube_file.h"
#include "engine/cube/values/unique_values.h"
#include "platform/rtl/tick.h"
#include "platform/rtl/zlib_stream.h"

namespace {

// Values outside the four named levels also reach the last return, so a stray number compresses at
// maximum and the function has no path without a result.
plat::CompressionLevel PlatLevel(TCompressionLevel ALevel) {
  switch (ALevel) {
    case clNone:
      return plat::CompressionLevel::None;
    case clFastest:
      return plat::CompressionLevel::Fastest;
    case clDefault:
      return plat::CompressionLevel::Default;
    case clMax:
      break;
  }
  return plat::CompressionLevel::Max;
}

// Null covers both a field without unique values and a split manager of another class, since
// dynamic_cast also passes a null pointer through as null. Callers therefore need just one test.
TplxSplitManager* SplitOf(TplxCommonUVField& AField) {
  return AField.UniqueValues()
             ? dynamic_cast<TplxSplitManager*>(AField.UniqueValues()->SplitManager())
             : nullptr;
}

// Puts the values back when the scope ends, also on error.
template <class T>
class TRestore {
 public:
  // The copy is taken here, so an instance must be declared before the value is changed, and that
  // value must outlive it.
  explicit TRestore(T& AValue) : FRef(AValue), FSaved(AValue) {}
  ~TRestore() { FRef = FSaved; }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

 private:
  T& FRef;
  T FSaved;
};

}  // namespace

// ---------------------------------------------------------------- public entry points

bool TplxCube::LoadFromFile(const std::string& AFileName) {
  // Source and file name are borrowed for this one load and go back on return or on an exception.
  // The cube is closed while the old source is still set; only then is the new one put in and the
  // cube opened. A load that leaves the cube inactive returns false.
  TRestore source(FCubeSource);
  TRestore file(FCubeFile);
  SetActive(false);
  FCubeSource = plcs_CubeFile;
  FCubeFile = AFileName;
  SetActive(true);
  return Active();
}

bool TplxCube::LoadFromStream(plat::Stream& AStream) {
  TRestore source(FCubeSource);
  // The caller keeps ownership of the stream. Its address stands in FCubeStream only for the
  // length of this call.
  TRestore stream(FCubeStream);
  SetActive(false);
  FCubeSource = plcs_CubeStream;
  FCubeStream = &AStream;
  SetActive(true);
  return Active();
}

// Unlike LoadFromFile, this does not close the cube first, because the new rows join those already
// there.
bool TplxCube::AppendFromFile(const std::string& AFileName) {
  TRestore source(FCubeSource);
  TRestore file(FCubeFile);
  FCubeSource = plcs_CubeFile;
  FCubeFile = AFileName;
  AppendData();
  return Active();
}

bool TplxCube::AppendFromStream(plat::Stream& AStream) {
  TRestore source(FCubeSource);
  TRestore stream(FCubeStream);
  FCubeSource = plcs_CubeStream;
  FCubeStream = &AStream;
  AppendData();
  return Active();
}

void TplxCube::SaveToFile(const std::string& AFileName, TplxFilterManager* AFilter) {
  // The former lock value comes back, not plain false, so a save made while the cube is already
  // locked leaves it locked.
  TRestore lock(FCubeLock);
  TRestore filter(FSaveFilter);
  FCubeLock = true;
  FSaveFilter = AFilter;
  TplxCubeContent content(*this);
  plxSaveCubeFile(AFileName, PlatLevel(FCubeFileCompressionLevel), content);
}

void TplxCube::SaveToStream(plat::Stream& AStream, TCompressionLevel ACompressionLevel,
                            TplxFilterManager* AFilter) {
  TRestore lock(FCubeLock);
  TRestore filter(FSaveFilter);
  FCubeLock = true;
  FSaveFilter = AFilter;
  TplxCubeContent content(*this);
  plxWriteCubeFile(AStream, PlatLevel(ACompressionLevel), content);
}

// ---------------------------------------------------------------- fields read from a file

void TplxCube::AddOldSavedField(TplxCommonField* AField) {
  FOldLoadedFields.push_back(AField);
}

void TplxCube::AddDatePathSaved(TplxCommonUVField& AMaster, TplxCommonDatePathField& AField) {
  TplxSplitManager* split = SplitOf(AMaster);
  // Without a split manager the saved field is not registered, and no error is raised.
  if (!split) return;
  split->SetUseDateSplit(true);
  split->DatePathsManager()->InternalAddDatePathSaved(AField.DateType(), &AField);
}

void TplxCube::AddTimePathSaved(TplxCommonUVField& AMaster, TplxCommonTimePathField& AField) {
  TplxSplitManager* split = SplitOf(AMaster);
  if (!split) return;
  split->SetUseTimeSplit(true);
  split->TimePathsManager()->InternalAddTimePathSaved(AField.TimeType(), &AField);
}

// ---------------------------------------------------------------- Open and AppendData

void TplxCube::ReadCubeSource(bool AAppend) {
  // A stream source without a stream leaves the cube as it is. ReadCubeFile and AppendCubeFile
  // rely on this test, as they dereference the pointer.
  if (FCubeSource == plcs_CubeStream && !FCubeStream) return;
  if (AAppend)
    AppendCubeFile();
  else
    ReadCubeFile();
}

namespace {

// Reads from the cube stream: the reason of the outcome goes to AError; an
// error that passes on runs AOnFailure first.
template <class ARead, class AFailed>
TplxCubeFileRead ReadCubeStream(ARead ARun, std::string& AError, AFailed AOnFailure) {
  try {
    const TplxCubeFileRead result = ARun();
    AError = plxCubeFileReadText(result);
    return result;
  } catch (const std::exception& e) {
    // The reason is stored before the cleanup runs and the exception goes on, so FCubeFileError is
    // filled even when the caller sees a throw.
    AError = e.what();
    AOnFailure();
    throw;
  } catch (...) {
    AError = "The cube stream could not be read";
    AOnFailure();
    throw;
  }
}

}  // namespace

void TplxCube::ReadCubeFile() {
  TplxCubeContent content(*this);
  FCubeFileError.clear();
  // A read that did not finish leaves the cube inactive, with its fields
  // but without half-filled rows.
  auto finish = [&](bool AFailed) {
    // A read that never started has no start tick to count from and no loaders to drop.
    if (!content.Started()) return;
    DropLoaders();
    // A failed read swaps the holder for a new one with room for the current fields; other
    // outcomes keep the holder they have.
    if (!FSourceHolder || AFailed)
      FSourceHolder = std::make_unique<TplxSourceHolder>(this, FFields->Count());
    // After a successful read the state is already plst_Active here, so this resets just a load
    // that stopped on the way.
    if (FCubeState == plst_LoadingData) FCubeState = plst_NotActive;
    FTimeStat.FullTime += plat::GetTickCount() - content.StartTick();
  };
  TplxCubeFileRead result;
  if (FCubeSource == plcs_CubeFile) {
    result = plxReadCubeFileFromFile(FCubeFile, content, false, &FCubeFileError);
  } else {
    result = ReadCubeStream([&] { return plxReadCubeFile(*FCubeStream, content); }, FCubeFileError,
                            [&] { finish(true); });
  }
  if (result == TplxCubeFileRead::Loaded) {
    FSourceHolder->Recapacity();
    DropLoaders();
    FCubeState = plst_Active;
  }
  finish(result == TplxCubeFileRead::Failed);
}

void TplxCube::AppendCubeFile() {
  TplxCubeContent content(*this);
  FCubeFileError.clear();
  auto finish = [&](bool AFailed) {
    if (AFailed) {
      // A failure makes the cube inactive even when the append had not started; rows are rolled
      // back only if it had.
      FCubeState = plst_NotActive;
      // Rows half read go; the cells of every row kept are complete.
      if (content.Started()) RollBackAppend(content.RowsBeforeAppend());
    }
    if (!content.Started()) return;
    DropLoaders();
    if (FCubeState == plst_AppendingData) FCubeState = plst_NotActive;
    FTimeStat.FullTime += plat::GetTickCount() - content.StartTick();
  };
  TplxCubeFileRead result;
  if (FCubeSource == plcs_CubeFile) {
    result = plxReadCubeFileFromFile(FCubeFile, content, true, &FCubeFileError);
  } else {
    result = ReadCubeStream([&] { return plxAppendCubeFile(*FCubeStream, content); },
                            FCubeFileError, [&] { finish(true); });
  }
  // Returning before finish keeps the cube's state, so an active cube stays active after a stream
  // or file of another kind.
  if (result == TplxCubeFileRead::UnknownSignature) return;  // nothing changed
  if (result == TplxCubeFileRead::Loaded) {
    DropLoaders();
    FSourceHolder->Recapacity();
    FCubeState = plst_Active;
  }
  finish(result == TplxCubeFileRead::Failed);
  // The notice goes out last, when the loaders are gone and the time is counted, so receivers meet
  // a finished cube.
  if (FCubeState == plst_Active) SendDirect({chc_AppendedData});
}
