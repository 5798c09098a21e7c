#include "shell/page_controller.hpp"

#include <cstdlib>
#include <utility>

#include "shell/zoom_steps.hpp"

namespace kavora::shell {

PageController::PageController(WebviewAdapters adapters, EngineCapabilities capabilities,
                               PageControllerSettings settings, NavigationPolicy navigation,
                               std::function<void(RendererGone)> onRendererGone)
    : adapters_(adapters),
      capabilities_(capabilities),
      settings_(std::move(settings)),
      navigation_(std::move(navigation)),
      onRendererGone_(std::move(onRendererGone)) {
    if ((!capabilities_.browserKeys && !adapters_.browserCommands) ||
        (capabilities_.responsivenessEvents && !adapters_.rendererControl))
        std::abort();
}

PageController::~PageController() {
    stopWatching();
}

void PageController::stopWatching() {
    if (unresponsiveTimer_) adapters_.rendererControl->cancelTimer(std::exchange(unresponsiveTimer_, 0));
}

bool PageController::isShellPage(std::string_view address) const {
    const std::string_view origin = settings_.localOrigin;
    return address.starts_with(origin) && (address.size() == origin.size() || address[origin.size()] == '/');
}

bool PageController::admitsNavigation(std::string_view current, std::string_view target, bool byShell) const {
    return byShell || !isShellPage(target) || current.empty() || current == "about:blank" || isShellPage(current);
}

bool PageController::loadFailed(LoadFailure failure, std::string_view address) {
    // The embedded pages are served by the shell itself: when one fails, an offline page that returns there would
    // fail the same way again and again.
    if (isShellPage(address)) return false;
    showOffline(failure, address, std::nullopt, std::nullopt);
    return true;
}

ResponseVerdict PageController::responseStarted(const ResponseStarted& response) {
    // A server error for the document, with nothing of the service's own to show (an empty answer, or one
    // that is no page): the offline page says so and comes back once the server answers. A page the service sent
    // with its error (a maintenance page) is its own word to the person and is shown as sent.
    const bool web = response.address.starts_with("https://") || response.address.starts_with("http://");
    if (web && response.status >= 500 && response.status <= 599 && !response.carriesPage) {
        showOffline(LoadFailure::ServerError, response.address, response.status, response.retryAfterSeconds);
        return ResponseVerdict::Replaced;
    }
    // What the engine cannot show is saved, as a browser does.
    if (!response.engineCanShow) return ResponseVerdict::Download;
    return ResponseVerdict::Show;
}

void PageController::showOffline(LoadFailure failure, std::string_view address, std::optional<int> status,
                                 std::optional<int> retryAfterSeconds) {
    // The offline page goes back to the address once it answers, and the window hands an address it does not keep
    // to the system: only an address the window keeps is a place to return to, else a page could have the
    // system's browser opened on its own choice again and again.
    const auto parsed = url::parse(address);
    const bool kept = parsed && (!navigation_.allows || navigation_.allows(*parsed));
    adapters_.webview.load(
        offlinePageAddress(settings_.localOrigin, failure, kept ? address : "", status, retryAfterSeconds));
}

// A renderer that stays unresponsive (an endless script, a stopped process) never recovers by itself and leaves
// the window frozen: once it has been so for the grace time it is ended, and the page is loaded again in a new
// one. A renderer that answers again in time is left alone.
void PageController::responsivenessChanged(bool responsive) {
    if (!adapters_.rendererControl) return;
    if (responsive) return stopWatching();
    if (!unresponsiveTimer_)
        unresponsiveTimer_ =
            adapters_.rendererControl->startTimer(settings_.unresponsiveGrace, [this] { endUnresponsiveRenderer(); });
}

void PageController::endUnresponsiveRenderer() {
    unresponsiveTimer_ = 0;
    if (adapters_.rendererControl->rendererResponsive()) return;
    adapters_.rendererControl->terminateRenderer();
    rendererGone(RendererGone::Unresponsive);
}

void PageController::rendererGone(RendererGone reason) {
    stopWatching();
    if (onRendererGone_) onRendererGone_(reason);
}

bool PageController::keyPressed(const KeyChord& chord) {
    if (capabilities_.browserKeys) return false;
    const auto command = commandFor(chord, settings_.zoomHotkeysEnabled, adapters_.browserCommands->findOpen());
    if (!command) return false;
    carryOut(*command);
    return true;
}

void PageController::carryOut(Command command) {
    BrowserCommands& view = *adapters_.browserCommands;
    switch (command) {
        case Command::Reload:
            return view.reload(false);
        case Command::ReloadBypassingCache:
            return view.reload(true);
        case Command::Back:
            return view.goInHistory(-1);
        case Command::Forward:
            return view.goInHistory(+1);
        case Command::OpenFind:
            return view.openFind();
        case Command::FindNext:
            return view.findStep(+1);
        case Command::FindPrevious:
            return view.findStep(-1);
        case Command::CloseFind:
            return view.closeFind();
        case Command::Print:
            return view.print();
        case Command::ZoomIn:
            return view.setZoomLevel(nextZoomLevel(view.zoomLevel(), +1));
        case Command::ZoomOut:
            return view.setZoomLevel(nextZoomLevel(view.zoomLevel(), -1));
        case Command::ZoomReset:
            return view.setZoomLevel(defaultZoomLevel);
    }
}

bool PageController::zoomWheel(double steps) {
    if (capabilities_.browserKeys || !settings_.zoomHotkeysEnabled) return false;
    if (steps != 0) carryOut(steps < 0 ? Command::ZoomIn : Command::ZoomOut);
    return true;
}

void PageController::newWindowRequested(std::string_view target) {
    auto decision = judgeNavigation(navigation_, target);
    if (decision.outcome == NavigationOutcome::Window) {
        // Only a web address replaces the page: an empty window (about:blank), that a page opens to write
        // into, or a data or blob document would only throw the person's page away.
        if (target.starts_with("https://") || target.starts_with("http://"))
            adapters_.webview.load(std::string(target));
    } else if (decision.target && navigation_.onRefused) {
        navigation_.onRefused(*decision.target);
    }
}

}  // namespace kavora::shell
