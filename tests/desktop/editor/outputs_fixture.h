#pragma once
// The cube editor's outputs over a real slice: the sales pivot of the pivot
// tests (a SQLite table, a cube loaded from it, rows Region > Product,
// columns Year, the sum of Amount), a cube record, and TCubeOutputs on a
// frame of its own with the real widgets (offscreen).

#include <QDir>
#include <QWidget>
#include <memory>
#include <regex>
#include <string>

#include "desktop/app/desktop.h"
#include "desktop/editor/cube_outputs.h"
#include "platform/widgets/form.h"
#include "repository/cube_info.h"
#include "tests/desktop/forms/desktop_fixture.h"
#include "tests/views/grid/pivot_test_support.h"

namespace plxtest {

class OutputsTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    WriteIni("");
    Settings = TGlobal::Load(Dir);
    Desk = std::make_unique<TDesktop>(*Settings);
    Frame = std::make_unique<QWidget>();
    Frame->setObjectName(QStringLiteral("CubeEditorEx"));
    Frame->resize(800, 600);
    Actions = new plat::widgets::TActionList(QStringLiteral("alOutputs"), Frame.get());
    Outputs = new TCubeOutputs(*Desk, Frame.get());
    // The frame's actions, as the editor frame names them.
    for (const char* name : {"actExportToExcel", "actExcportToWord", "actExportToHTML",
                             "actExportToXML", "actExportToPdf", "actPrint", "actShowChart",
                             "actAddMeasure", "actRemoveMeasure", "actAbout", "actHelp"})
      Actions->AddAction(QString::fromLatin1(name), QString::fromLatin1(name));
    Outputs->ConnectActions(*Actions);
    Info.CubeID = "Sales";
    Info.Description = "Bob's \"best\" cube";
    Outputs->SetSlice(Pivot->slice.get(), &Info);
  }
  void TearDown() override {
    Frame.reset();
    Desk.reset();
    Pivot.reset();
    DesktopTest::TearDown();
  }

  void Trigger(const char* AAction) { Actions->Action(QString::fromLatin1(AAction))->trigger(); }
  // The files of the test's folder other than the fact table (with the log
  // and index files of its write-ahead log).
  QStringList Files() const {
    QStringList files = QDir(QString::fromStdString(Pivot->dir)).entryList(QDir::Files);
    for (const char* own : {"sales.sqlite", "sales.sqlite-wal", "sales.sqlite-shm"})
      files.removeAll(QString::fromLatin1(own));
    return files;
  }
  // The layout document without the time it was written at.
  std::string Layout() const {
    plat::MemoryStream out;
    Pivot->slice->SaveToStream(out, {});
    return std::regex_replace(plx_pivot_test::Text(out), std::regex(R"( timestamp="[^"]*")"), "");
  }

  std::unique_ptr<plx_pivot_test::TSalesPivot> Pivot =
      std::make_unique<plx_pivot_test::TSalesPivot>();
  TCubeInfo Info;
  std::unique_ptr<TDesktop> Desk;
  std::unique_ptr<QWidget> Frame;
  plat::widgets::TActionList* Actions = nullptr;
  TCubeOutputs* Outputs = nullptr;
};

}  // namespace plxtest
