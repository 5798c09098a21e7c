// Where a window opens (always wholly on its screen, also when the definition asks for more than the screen has)
// and what it shows while a page loads.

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
    ASSERT_TRUE(window) << window.error().message();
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

// A load that takes more than a moment shows a slim bar at the top of the window; a quick one shows nothing, and
// the bar goes once the page is there.
TEST_F(PlaceWindowTest, ASlowLoadShowsItsProgress) {
    page("index.html", "<title>A</title><p>page</p>");
    page("quick.html", "<title>Q</title><p>quick</p>");
    Window* window = open(local("/index.html"));
    ASSERT_TRUE(window && waitForPage(window, local("/index.html")));
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(webViewOf("KAVORA")));
    const auto bar = [toplevel] {
        GtkWidget* found = nullptr;
        const std::function<void(GtkWidget*)> search = [&](GtkWidget* widget) {
            if (GTK_IS_PROGRESS_BAR(widget) && gtk_widget_get_visible(widget) &&
                gtk_widget_get_valign(widget) == GTK_ALIGN_START)
                found = widget;
            if (GTK_IS_CONTAINER(widget))
                gtk_container_forall(
                    GTK_CONTAINER(widget),
                    [](GtkWidget* child, gpointer data) {
                        (*static_cast<const std::function<void(GtkWidget*)>*>(data))(child);
                    },
                    const_cast<std::function<void(GtkWidget*)>*>(&search));
        };
        search(toplevel);
        return found != nullptr;
    };
    eval(window, "location.href = '/quick.html'");
    ASSERT_TRUE(waitForPage(window, local("/quick.html")));
    spinFor(700ms);
    EXPECT_FALSE(bar()) << "a quick load showed the bar";
    eval(window, "location.href = '/slow-page'");
    EXPECT_TRUE(spinUntil(bar, 1800ms)) << "no bar while the slow page loads";
    ASSERT_TRUE(waitForPage(window, local("/slow-page")));
    EXPECT_TRUE(spinUntil([&] { return !bar(); }, 2s)) << "the bar stayed after the load";
}

}  // namespace
}  // namespace kavora::shell::test
