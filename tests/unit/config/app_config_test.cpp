// The record compiled into this build.

#include <gtest/gtest.h>

#include "config/app_config.hpp"

namespace kavora::config {
namespace {

TEST(AppConfig, IdentityAndService) {
    const AppConfig& c = appConfig();
    EXPECT_EQ(&c, &appConfig()) << "one shared record";
    EXPECT_EQ(c.productName, "KAVORA");
    // A literal on purpose of the check: a version change in app.config.json has to be repeated
    // here and in the version test of config_source_test.cpp.
    EXPECT_EQ(c.version, "5.7.0");
    EXPECT_EQ(c.identifier, "rirero.vadidiviv.izaroro");
    EXPECT_EQ(c.packageName, "kavora-desktop");
    // The expected texts are built from the record's own host, so they also hold in a build whose
    // host was overridden.
    EXPECT_EQ(c.serviceUrl, "https://" + c.serviceHost + "/");
    EXPECT_EQ(c.description, "Desktop shell for KAVORA (" + c.serviceHost + ")");
    ASSERT_EQ(c.updater.updateEndpoint.size(), 1u);
    EXPECT_EQ(c.updater.updateEndpoint[0], "https://" + c.serviceHost + "/api/desktop/latest");
    // Only the length is compared, so a build given another public key passes as well.
    EXPECT_EQ(c.updater.updatePublicKey.size(), 152u);
    EXPECT_EQ(c.updater.installMode, InstallMode::Passive);
    EXPECT_TRUE(c.updater.installerArgs.empty());
    EXPECT_FALSE(c.security.contentSecurityPolicy);
    EXPECT_FALSE(c.security.freezePrototype);
}

TEST(AppConfig, TheOneWindow) {
    ASSERT_EQ(appConfig().windows.size(), 1u);
    const WindowConfig& w = appConfig().windows[0];
    EXPECT_EQ(w.label, "main");
    // The configuration reader refuses `true` for this setting.
    EXPECT_FALSE(w.create);
    EXPECT_EQ(w.url, appConfig().serviceUrl);
    EXPECT_EQ(w.title, "KAVORA");
    EXPECT_EQ(w.width, 1400);
    EXPECT_EQ(w.height, 900);
    EXPECT_EQ(w.minWidth, 380);
    EXPECT_EQ(w.minHeight, 600);
    EXPECT_FALSE(w.maxWidth);
    EXPECT_FALSE(w.x);
    EXPECT_TRUE(w.center && w.resizable && w.focus && w.visible && w.decorations && w.zoomHotkeysEnabled);
    EXPECT_FALSE(w.fullscreen || w.maximized || w.alwaysOnTop || w.skipTaskbar || w.dragDropEnabled || w.incognito ||
                 w.useHttpsScheme);
    EXPECT_FALSE(w.theme);
}

TEST(AppConfig, DefaultWindowIconIsDecoded32x32Rgba) {
    const Image& icon = appConfig().defaultWindowIcon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // 32 x 32 pixels of 4 bytes each make 4096; ASSERT stops here because the reads below index
    // into the buffer.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Corners are transparent (rounded tile), the centre column near the apex is the teal accent.
    EXPECT_EQ(icon.rgba[3], 0);
    // Steps one pixel (four bytes) at a time and accepts the fully opaque accent at any position,
    // so the drawing may shift without breaking the test.
    bool sawAccent = false;
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4)
        sawAccent |=
            icon.rgba[i] == 0x0d && icon.rgba[i + 1] == 0x94 && icon.rgba[i + 2] == 0x88 && icon.rgba[i + 3] == 255;
    EXPECT_TRUE(sawAccent);
}

}  // namespace
}  // namespace kavora::config
