// Two machines side by side: each owns its screen, its ANSI display's state, its keyboard,
// clock and files, and each install session its host directory and record.

#include <gtest/gtest.h>

#include "ansi/ansi.h"
#include "colour/colour.h"
#include "installer/installer.h"
#include "installer/register.h"
#include "tests/fixture.h"

namespace {

TEST(Machine, TwoMachinesKeepTheirOwnScreenAndAnsiState) {
  TestMachine a;
  TestMachine b;
  // A sequence begun on a is still being collected there; b knows nothing of it.
  AnsiWrite(a, Str255("\x1b[1;3"));
  AnsiWrite(b, Str255("1mX"));
  AnsiWrite(a, Str255("1mY"));
  EXPECT_EQ(a.Row(1), "Y");
  EXPECT_EQ(a.screen().At(1, 1), (Cell{'Y', 0x0C}));  // bright red
  EXPECT_EQ(b.Row(1), "1mX");
  EXPECT_EQ(b.screen().At(1, 1), (Cell{'1', 0x07}));  // the colours of a fresh machine
  EXPECT_FALSE(a.machine.ansiDisplay.collecting);
  EXPECT_FALSE(b.machine.ansiDisplay.collecting);

  ClearScreen(b);
  EXPECT_EQ(a.Row(1), "Y");
}

TEST(Machine, KeysAndClocksAreEachMachinesOwn) {
  TestMachine a;
  TestMachine b;
  a.keys.Type("a");
  b.keys.Type("b");
  b.clock.ticks = 5000;
  EXPECT_EQ(ReadKey(b), 'b');
  EXPECT_EQ(ReadKey(a), 'a');
  TickDelay(a, 110);  // 2 ticks
  EXPECT_EQ(TickCount(a), 1002u);
  EXPECT_EQ(TickCount(b), 5000u);
}

TEST(Machine, TwoInstallSessionsRegisterOnTheirOwnDrives) {
  TestMachine a;
  TestMachine b;
  WriteHostFile(a.C("ZOTH/3RDPARTY.DAT"), "A\r\n");
  WriteHostFile(b.C("GAME/3RDPARTY.DAT"), "B\r\n");
  a.session.HostDir = "C:\\ZOTH\\";
  b.session.HostDir = "C:\\GAME\\";
  a.keys.Type(" ");
  b.keys.Type(" ");
  EXPECT_EQ(RegisterModule(a.session), RegisterResult::kAdded);
  EXPECT_EQ(RegisterModule(b.session), RegisterResult::kAdded);
  EXPECT_EQ(ReadHostFile(a.C("ZOTH/3RDPARTY.DAT")), "A\r\n" + EntryLines("C:\\ZOTH\\"));
  EXPECT_EQ(ReadHostFile(b.C("GAME/3RDPARTY.DAT")), "B\r\n" + EntryLines("C:\\GAME\\"));
  EXPECT_EQ(std::string(a.session.configRecord.hostPath, a.session.configRecord.hostPathLength),
            "C:\\ZOTH\\");
  EXPECT_EQ(std::string(b.session.configRecord.hostPath, b.session.configRecord.hostPathLength),
            "C:\\GAME\\");
  // Listed now on a; b's list is its own.
  a.keys.Type(" ");
  EXPECT_EQ(RegisterModule(a.session), RegisterResult::kListed);
  EXPECT_EQ(b.Row(2), "Installed!");
}

}  // namespace
