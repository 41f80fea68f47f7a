// SPDX-License-Identifier: GPL-3.0-or-later
// The texts and values that the settings hand on, held against the texts themselves.
#include "settings/defaults.h"
#include "settings/projectsettings.h"

#include <gtest/gtest.h>
#include <string>

namespace bw {
namespace {

// The start value of the drive is held against the same "!" that Ask gives, so the constant and
// the enum's text cannot drift apart unnoticed.
TEST(InstallDrives, GiveTheLettersOfThePackageScript) {
    EXPECT_EQ(driveLetter(InstallDrive::Ask), "!");
    EXPECT_EQ(driveLetter(InstallDrive::C), "C");
    EXPECT_EQ(driveLetter(InstallDrive::E), "E");
    EXPECT_EQ(defaults::kDestDrive, "!");
}

// Both folder texts already end in their separator, and the expected targets hold just that one.
// Blanks stay unquoted and backslashes stay as they are. Generation is left at its initial value
// here, which has to give ".sis".
TEST(PackageTargets, JoinTheFolderTextTheNameAndSis) {
    ProjectSettings s;
    s.DestPath = "/home/dev/out dir/";
    s.ProgramName = "My Game";
    EXPECT_EQ(packageTarget(s), "/home/dev/out dir/My Game.sis");
    s.DestPath = "D:\\Out\\";
    s.ProgramName = "Game";
    EXPECT_EQ(packageTarget(s), "D:\\Out\\Game.sis");
}

// One settings object is switched between generations, so only Generation can account for the
// change from ".sisx" to ".sis".
TEST(PackageTargets, OfSymbian9EndInSisx) {
    ProjectSettings s;
    s.DestPath = "/home/dev/out/";
    s.ProgramName = "Game";
    s.Generation = Generation::Symbian9;
    EXPECT_EQ(packageTarget(s), "/home/dev/out/Game.sisx");
    s.Generation = Generation::Pre9;
    EXPECT_EQ(packageTarget(s), "/home/dev/out/Game.sis");
}

TEST(StartValues, AreTheWizardsOwn) {
    const ProjectSettings s = defaults::initialSettings();
    // The leading blank is part of the value, as the comparison is exact.
    EXPECT_EQ(s.Language, " Default - English");
    EXPECT_EQ(s.ProgramName, "Name");
    // Compared as text, so the leading zero counts.
    EXPECT_EQ(s.Uid, "01000000");
    EXPECT_EQ(s.Version, "1");
    EXPECT_EQ(s.Minor, "0");
    EXPECT_TRUE(s.SupportAllSymbians);
    EXPECT_FALSE(s.PopupOn);
    EXPECT_EQ(s.PopupMode, PopupMode::OkCancel);
    EXPECT_EQ(s.PopupText, "This installer was created with Boxwright 0.9 by Orlo. For info: "
                           "https://boxwright.org");
    EXPECT_EQ(s.DestDrive, "!");
    EXPECT_EQ(s.ProjectPath, "");
    EXPECT_EQ(s.DestPath, "");
    EXPECT_EQ(defaults::kSupportEmail, "support@boxwright.org");
}

} // namespace
} // namespace bw
