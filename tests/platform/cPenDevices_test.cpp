// Pen and eraser devices: the role rules as a table, the classification and
// terminal table over fabricated GDK devices (the mode switch goes through
// the replaceable setter, a fabricated device would crash GDK's), the hint
// lines, and the pressure of a device with a pressure axis.
#include <cmath>

#include "core/cLog.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMain.h"
#include "tests/platform/cShellTestKit.h"

using namespace quorl;

namespace
{
// Each call the classifier makes through cLinuxMain_SetDeviceMode is recorded here in order. The
// test compares the list with exact vectors and clears it between phases.
std::vector<std::pair<GdkDevice*, GdkInputMode>> g_ModeCalls;
// This replaces the setter and only records the call. The device's own mode field is never
// changed, so a second classification still sees each device in the mode it was built with (the
// relative pointer still prints "Disabled").
void RecordMode(GdkDevice* d, GdkInputMode m)
{
    g_ModeCalls.push_back({d, m});
}

// A device with public GTK 2 fields filled in; never unreferenced.
GdkDevice* MakeDevice(const char* name, GdkInputSource source, GdkInputMode mode, bool pressure = false,
                      double min = 0, double max = 1)
{
    // The device is created with no construction properties. Name, source, mode and axes are
    // written straight into its fields afterwards.
    GdkDevice* d = static_cast<GdkDevice*>(g_object_new(GDK_TYPE_DEVICE, nullptr));
    d->name = g_strdup(name);
    d->source = source;
    d->mode = mode;
    // With pressure, the device gets three axes, and pressure is always the third (index 2). That
    // is why the test's axis arrays put the pressure value last.
    if (pressure)
    {
        d->num_axes = 3;
        d->axes = g_new0(GdkDeviceAxis, 3);
        d->axes[0].use = GDK_AXIS_X;
        d->axes[1].use = GDK_AXIS_Y;
        d->axes[2].use = GDK_AXIS_PRESSURE;
        d->axes[2].min = min;
        d->axes[2].max = max;
    }
    return d;
}

// Returns the text logged while the devices are classified, so the whole printed table can be
// compared as one string.
std::string Classify(GList* devices)
{
    return testkit::Logged([devices] { cLinuxMain_ClassifyDevices(devices); });
}
} // namespace

TEST(cPenDevices, RoleRules)
{
    // One-letter aliases keep each table row on one line.
    const GdkInputSource M = GDK_SOURCE_MOUSE, P = GDK_SOURCE_PEN, E = GDK_SOURCE_ERASER,
                         C = GDK_SOURCE_CURSOR;
    struct
    {
        const char* name;
        GdkInputSource source;
        // The name the user gave for the role; empty means none was given. A value equal to the
        // device's name gives it every role (the "Xvfb mouse" row). Any other value gives it none
        // (the "Other device" row).
        const char* variable;
        bool stylus, eraser, mouse;
    } cases[] = {
        {"xwayland-tablet stylus:1", M, "", true, false, false},
        {"Xwayland-tablet stylus:1", P, "", false, false, false}, // the prefix is exact
        {"sTyLuS", P, "", true, false, false},
        {"stylus", M, "", false, false, false},
        {"Wacom Intuos Pro M Pen", P, "", true, false, false},
        {"WACOM Intuos Pen", P, "", true, false, false},
        {"Wacom Intuos Pro M Pad pad", P, "", false, false, false},
        {"Wacom Intuos Pro M Finger", P, "", false, false, false},
        {"Wacom Intuos Pro M Pen Pointer", P, "", false, false, false},
        {"Wacom Intuos Pro M Pen eraser", P, "", false, true, false},
        {"Wacom Intuos Pro M Pen Eraser", E, "", false, true, false},
        {"Wacom Intuos Pen", M, "", false, false, false},
        {"UC-LOGIC Tablet WP5540U", C, "", true, false, false},
        {"uc-logic tablet", P, "", false, false, false},
        {"WALTOP International Corp. TABLET styLUS", M, "", true, false, false},
        {"Waltop Tablet Stylus", P, "", false, false, false},
        {"ELAN22CA:00 04F3:22CA Pen", P, "", true, false, false},
        {"ELAN22CA:00 04F3:22CA Pen", M, "", false, false, false},
        {"GAOMON Tablet Monitor Pen", P, "", true, false, false},
        {"XP-PEN Deco 01 Pen (0)", P, "", true, false, false},
        {"XPPen Artist Pen (0)", P, "", true, false, false},
        {"xppen Artist Pen (0)", P, "", false, false, false},
        {"XPPEN Artist Pen (1)", P, "", false, false, false},
        {"HUION Kamvas Stylus pen", P, "", true, false, false},
        {"HUION Kamvas Stylus", P, "", false, false, false},
        {"eRaSeR", E, "", false, true, false},
        {"eraser", P, "", false, false, false},
        {"xwayland-tablet eraser:3", M, "", false, true, false},
        {"xwayland-relative-pointer:4", M, "", false, false, true},
        {"Xvfb mouse", M, "Xvfb mouse", true, true, true}, // the variable wins, whatever the source
        {"Wacom Intuos Pen", P, "Other device", false, false, false},
        {"", P, "", false, false, false},
    };
    // The three predicates are checked on their own, so one device may hold several roles, or
    // none.
    for (auto& c : cases)
    {
        EXPECT_EQ(cLinuxMain_IsStylusDevice(c.name, c.source, c.variable), c.stylus) << c.name;
        EXPECT_EQ(cLinuxMain_IsEraserDevice(c.name, c.source, c.variable), c.eraser) << c.name;
        EXPECT_EQ(cLinuxMain_IsMouseDevice(c.name, c.source, c.variable), c.mouse) << c.name;
    }
    // A null name with a null variable yields false rather than a crash.
    EXPECT_FALSE(cLinuxMain_IsStylusDevice(nullptr, GDK_SOURCE_PEN, nullptr));
}

TEST(cPenDevices, ClassifiesFirstMatchesAndPrintsTheTable)
{
    SHELL_NEEDS_DISPLAY();
    unsetenv("VELM_PEN");
    unsetenv("VELM_ERASER");
    setenv("VELM_MOUSE", "", 1); // empty counts as not given
    // The real setter is kept so it can be put back at the end of the test.
    auto gdkSetter = cLinuxMain_SetDeviceMode;
    cLinuxMain_SetDeviceMode = RecordMode;
    // The "%s" in the name must come out literally in the table, so the name is printed as text,
    // not used as a format.
    GdkDevice* mouse = MakeDevice("Core %s Pointer", GDK_SOURCE_MOUSE, GDK_MODE_SCREEN);
    GdkDevice* pen = MakeDevice("Wacom Intuos Pen", GDK_SOURCE_PEN, GDK_MODE_DISABLED);
    GdkDevice* pen2 = MakeDevice("stylus", GDK_SOURCE_PEN, GDK_MODE_WINDOW);
    GdkDevice* eraser = MakeDevice("Wacom Intuos Pen eraser", GDK_SOURCE_ERASER, GDK_MODE_DISABLED);
    GdkDevice* relative = MakeDevice("xwayland-relative-pointer:a-very-long-device-name-beyond-the-column",
                                     GDK_SOURCE_MOUSE, GDK_MODE_DISABLED);
    GList* list = nullptr;
    // A null entry sits between the two pens. It is passed over and takes no number, so the table
    // numbers only five devices.
    for (GdkDevice* d : {mouse, pen, static_cast<GdkDevice*>(nullptr), pen2, eraser, relative})
        list = g_list_append(list, d);

    std::string out = Classify(list);
    // Both pens match the stylus rules, but the first match wins. "stylus" takes no role, gets no
    // mode call and keeps its Window mode.
    EXPECT_EQ(cLinuxMain_Stylus, pen);
    EXPECT_EQ(cLinuxMain_Eraser, eraser);
    // The core pointer takes no role. The mouse role goes to the relative pointer, which follows
    // it in the list.
    EXPECT_EQ(cLinuxMain_Mouse, relative);
    // The table is framed by rules of 65 dashes, and every line ends in "\r\n".
    std::string rule(65, '-');
    // Quoted names are padded to a fixed column. An unchanged mode is padded with spaces, while a
    // switched one gets " --> Screen (enabled as ROLE)". A name longer than the column runs
    // straight into its mode with no space.
    std::string expected =
        rule + "\r\n" + "Environment variable \"VELM_PEN\" = empty\r\n" +
        "Environment variable \"VELM_ERASER\" = empty\r\n" +
        "Environment variable \"VELM_MOUSE\" = empty\r\n" + rule + "\r\n" +
        "Input Devices (source | \"name\" | mode)\r\n" + rule + "\r\n" +
        "1. Mouse    \"Core %s Pointer\"                   Screen    \r\n" +
        "2. Pen      \"Wacom Intuos Pen\"                  Disabled --> Screen (enabled as STYLUS)\r\n" +
        "3. Pen      \"stylus\"                            Window    \r\n" +
        "4. Eraser   \"Wacom Intuos Pen eraser\"           Disabled --> Screen (enabled as ERASER)\r\n" +
        "5. Mouse    \"xwayland-relative-pointer:a-very-long-device-name-beyond-the-column\"Disabled --> "
        "Screen (enabled as MOUSE)\r\n" +
        rule + "\r\n";
    EXPECT_EQ(out, expected);
    // One call per device that took a role and was disabled, in list order, each to Screen mode.
    EXPECT_EQ(g_ModeCalls,
              (std::vector<std::pair<GdkDevice*, GdkInputMode>>{
                  {pen, GDK_MODE_SCREEN}, {eraser, GDK_MODE_SCREEN}, {relative, GDK_MODE_SCREEN}}));

    // Without a stylus the mouse keeps its mode; an unknown name leaves its role empty.
    g_ModeCalls.clear();
    // A pen name that matches no device in the list.
    setenv("VELM_PEN", "No such device", 1);
    out = Classify(list);
    // The given name overrides the rules, so neither pen becomes the stylus.
    EXPECT_EQ(cLinuxMain_Stylus, nullptr);
    // The relative pointer is still found as the mouse, but no call switches it and its line loses
    // the suffix. The eraser is switched as before.
    EXPECT_EQ(cLinuxMain_Mouse, relative);
    EXPECT_NE(
        out.find(
            "Environment variable \"VELM_PEN\" = No such device\r\n(define the name of your stylus input "
            "device from the list below)\r\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("-column\"Disabled\r\n"), std::string::npos) << "no mouse suffix without a stylus";
    EXPECT_EQ(g_ModeCalls, (std::vector<std::pair<GdkDevice*, GdkInputMode>>{{eraser, GDK_MODE_SCREEN}}));

    // Only a mouse: every hint; an empty list prints nothing.
    unsetenv("VELM_PEN");
    // A list holding only the core pointer, which takes no role. Every variable then gets its hint
    // line, and the pointer's mode prints padded and unchanged.
    GList* only = g_list_append(nullptr, mouse);
    out = Classify(only);
    EXPECT_NE(out.find("\"VELM_ERASER\" = empty\r\n(define the name of your eraser"), std::string::npos);
    EXPECT_NE(out.find("\"VELM_MOUSE\" = empty\r\n(define the name of your mouse"), std::string::npos);
    EXPECT_NE(out.find("Screen    \r\n"), std::string::npos);
    // A null list logs nothing at all, not even the environment lines.
    EXPECT_EQ(Classify(nullptr), "");
    // Only the list nodes are freed.
    g_list_free(only);
    g_list_free(list);
    cLinuxMain_SetDeviceMode = gdkSetter;
}

TEST(cPenDevices, PressureFromTheAxisRange)
{
    SHELL_NEEDS_DISPLAY();
    // The range is 100 to 1100, so 600 gives (600 − 100) / 1000 = 0.5. Values outside the range
    // clamp: 5000 gives 1 and −3 gives 0.
    GdkDevice* pen = MakeDevice("pen", GDK_SOURCE_PEN, GDK_MODE_SCREEN, true, 100, 1100);
    // A zero-width range takes the raw value clamped to 0..1: 0.25 stays 0.25, 7 gives 1, and −1
    // and NaN give 0.
    GdkDevice* flat = MakeDevice("flat", GDK_SOURCE_PEN, GDK_MODE_SCREEN, true, 0, 0);
    GdkDevice* plain = MakeDevice("plain", GDK_SOURCE_MOUSE, GDK_MODE_SCREEN);
    struct
    {
        GdkDevice* device;
        double value;
        float expected;
    } cases[] = {{pen, 100, 0},       {pen, 1100, 1}, {pen, 600, 0.5f}, {pen, 5000, 1}, {pen, -3, 0},
                 {flat, 0.25, 0.25f}, {flat, 7, 1},   {flat, -1, 0},    {flat, NAN, 0}};
    for (auto& c : cases)
    {
        double axes[3] = {10, 20, c.value};
        // Reset before each case, so a call that left the pressure alone would show as 0.75
        // instead of the expected value.
        cLinuxMain_Tablet::CurPressure = 0.75f;
        cLinuxMain_Tablet::ExtractPressure(c.device, axes);
        EXPECT_EQ(cLinuxMain_Tablet::CurPressure, c.expected) << c.device->name << " " << c.value;
    }
    // No pressure axis, or no axis values: the last value stays.
    cLinuxMain_Tablet::CurPressure = 0.75f;
    // The plain device has no axes, and the second call passes no axis values. Neither may change
    // the pressure.
    double axes[3] = {1, 2, 3};
    cLinuxMain_Tablet::ExtractPressure(plain, axes);
    cLinuxMain_Tablet::ExtractPressure(pen, nullptr);
    EXPECT_EQ(cLinuxMain_Tablet::CurPressure, 0.75f);

    float pressure = -1;
    bool pressed = false, eraser = true;
    int unused = 0;
    // A full pressure of 1 is reported by cMain_GetTabletState as 650, as the check below shows.
    cLinuxMain_Tablet::CurPressure = 1;
    cLinuxMain_Tablet::PenPressed = true;
    cLinuxMain_Tablet::EraserUsed = false;
    cMain_GetTabletState(&pressure, &pressed, &eraser, &unused);
    EXPECT_EQ(pressure, 650);
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(eraser);
    // The fourth output is always set to −1.
    EXPECT_EQ(unused, -1);
    // All-null outputs must be accepted without writes.
    cMain_GetTabletState(nullptr, nullptr, nullptr, nullptr);
}
