// Where a window opens: always wholly on its screen, also when the definition asks for more than the screen has.

#include "shell_harness.hpp"

namespace kavora::shell::test {
namespace {

class PlaceWindowTest : public ShellHarness {};

TEST_F(PlaceWindowTest, AWindowLargerThanTheScreenIsMadeToFitIt) {
    page("index.html", "<title>A</title><p>page</p>");
    // The screen is 1920 x 1080 (with-display); the definition asks for more, in size and minimum.
    config::WindowConfig definition = config::appConfig().windows.at(0);
    definition.url = local("/index.html");
    definition.width = 2400;
    definition.height = 1600;
    definition.minWidth = 2000;
    definition.minHeight = 1300;
    auto builder = app_->windowBuilder(definition);
    ASSERT_TRUE(builder);
    auto window = builder->build();
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE(waitForPage(*window, local("/index.html")));
    const auto monitors = (*window)->monitors();
    ASSERT_TRUE(monitors && !monitors->empty());
    const window_state::Monitor& screen = monitors->front();
    const auto inside = [&] {
        const auto size = (*window)->innerSize();
        const auto position = (*window)->outerPosition();
        if (!size || !position) return false;
        const std::int64_t left = screen.position.x, top = screen.position.y;
        return position->x >= left && position->y >= top &&
               position->x + std::int64_t{size->width} <= left + std::int64_t{screen.size.width} &&
               position->y + std::int64_t{size->height} <= top + std::int64_t{screen.size.height};
    };
    EXPECT_TRUE(spinUntil(inside, 5s)) << "inner " << (*window)->innerSize()->width << "x"
                                       << (*window)->innerSize()->height << " at " << (*window)->outerPosition()->x
                                       << "," << (*window)->outerPosition()->y;
}

}  // namespace
}  // namespace kavora::shell::test
