// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The names both package generations give the same numbers: languages and the condition
// variables of the phone.
namespace bw::sis {

// Two constant tables turn numbers stored in packages into names, and they are looked up in
// different ways. A language number is itself the index into its table, so it must be checked to
// be below 100 first; numbers 0, 86, 95 and 99 give an empty string. A condition variable has to
// be searched for by its id, because the ids have gaps, and one without a name simply has no row.
// Going from a language code back to a number means scanning from the front, which gives 11 for
// SF, not 48.
inline constexpr std::uint32_t kAttrLanguage = 0x1000;
// Both of the installer's own ids start at 0x1000, above the range of the HAL attributes, so the
// two kinds cannot collide in one table. The last two rows of kAttributeNames use these constants,
// so a changed value carries over to the name lookup.
inline constexpr std::uint32_t kAttrRemoteInstall = 0x1001;

// Two-letter language codes by language number (0..99); empty where the number has no code.
// SF stands at 11 and 48: a code names the first number that has it.
inline constexpr const char* kLanguageCodes[100] = {
    "",   "EN", "FR", "GE", "SP", "IT", "SW", "DA", "NO", "FI", "AM", "SF", "SG", "PO", "TU",
    "IC", "RU", "HU", "DU", "BL", "AU", "BF", "AS", "NZ", "IF", "CS", "SK", "PL", "SL", "TC",
    "HK", "ZH", "JA", "TH", "AF", "SQ", "AH", "AR", "HY", "TL", "BE", "BN", "BG", "MY", "CA",
    "HR", "CE", "IE", "SF", "ET", "FA", "CF", "GD", "KA", "EL", "CG", "GU", "HE", "HI", "IN",
    "GA", "SZ", "KN", "KK", "KM", "KO", "LO", "LV", "LT", "MK", "MS", "ML", "MR", "MO", "MN",
    "NN", "BP", "PA", "RO", "SR", "SI", "SO", "OS", "LS", "SH", "FS", "",   "TA", "TE", "BO",
    "TI", "CT", "TK", "UK", "UR", "",   "VI", "CY", "ZU", ""};

// Condition variables: HAL attributes (below 0x1000), then the installer's own.
struct AttributeName {
    // The key to search by. Zero is a real id, that of Manufacturer, so it cannot serve as a mark
    // for "not found".
    std::uint32_t id;
    // Points to a string literal, which lives as long as the program, so the pointer may be kept
    // without copying. Compare the characters, not the pointers, when looking up an id by name.
    const char* name;
};
// The rows stand in ascending order of id and no id occurs twice, so the first match is the only
// one. A row's position is not its id: 0x0C and 0x0D are absent, so SystemTickPeriod, id 0x0E, is
// at index 12, and Language, id 0x1000, is the last row but one. The array takes its size from the
// rows, so a new one needs no count changed, but it should keep the order and the uniqueness.
inline constexpr AttributeName kAttributeNames[] = {{0x00, "Manufacturer"},
                                                    {0x01, "ManufacturerHardwareRev"},
                                                    {0x02, "ManufacturerSoftwareRev"},
                                                    {0x03, "ManufacturerSoftwareBuild"},
                                                    {0x04, "Model"},
                                                    {0x05, "MachineUid"},
                                                    {0x06, "DeviceFamily"},
                                                    {0x07, "DeviceFamilyRev"},
                                                    {0x08, "CPU"},
                                                    {0x09, "CPUArch"},
                                                    {0x0A, "CPUABI"},
                                                    {0x0B, "CPUSpeed"},
                                                    {0x0E, "SystemTickPeriod"},
                                                    {0x0F, "MemoryRAM"},
                                                    {0x10, "MemoryRAMFree"},
                                                    {0x11, "MemoryROM"},
                                                    {0x12, "MemoryPageSize"},
                                                    {0x15, "PowerBackup"},
                                                    {0x18, "Keyboard"},
                                                    {0x19, "KeyboardDeviceKeys"},
                                                    {0x1A, "KeyboardAppKeys"},
                                                    {0x1B, "KeyboardClick"},
                                                    {0x1E, "KeyboardClickVolumeMax"},
                                                    {0x1F, "DisplayXPixels"},
                                                    {0x20, "DisplayYPixels"},
                                                    {0x21, "DisplayXTwips"},
                                                    {0x22, "DisplayYTwips"},
                                                    {0x23, "DisplayColors"},
                                                    {0x26, "DisplayContrastMax"},
                                                    {0x27, "Backlight"},
                                                    {0x29, "Pen"},
                                                    {0x2A, "PenX"},
                                                    {0x2B, "PenY"},
                                                    {0x2C, "PenDisplayOn"},
                                                    {0x2D, "PenClick"},
                                                    {0x30, "PenClickVolumeMax"},
                                                    {0x31, "Mouse"},
                                                    {0x32, "MouseX"},
                                                    {0x33, "MouseY"},
                                                    {0x37, "MouseButtons"},
                                                    {0x3A, "CaseSwitch"},
                                                    {0x3D, "LEDs"},
                                                    {0x3F, "IntegratedPhone"},
                                                    {0x41, "DisplayBrightnessMax"},
                                                    {0x42, "KeyboardBacklightState"},
                                                    {0x43, "AccessoryPower"},
                                                    {0x59, "NumHalAttributes"},
                                                    {kAttrLanguage, "Language"},
                                                    {kAttrRemoteInstall, "RemoteInstall"}};

} // namespace bw::sis
