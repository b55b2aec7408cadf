// What the game page's update screen showed in the frames before the page asked the shell for the
// install, for the page tests and the end-to-end tests alike.

// Run in the page at the start of the document (as an init script, or as `(${recordFrames})()`):
// records the update screen's detail line and the restart button at every animation frame, and,
// when the page asks for the install, the last ten frames recorded and the update client's mode
// as `window.__atInstall`.
export function recordFrames() {
  window.__frames = [];
  const text = (id) => {
    const el = document.getElementById(id);
    return el ? el.textContent : null;
  };
  const frame = () => {
    window.__frames.push({ detail: text('updDetail'), button: text('updRestartBtn') });
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  addEventListener('DOMContentLoaded', () => {
    const bridge = window.tesmorDesktop;
    const install = bridge.updateInstall;
    bridge.updateInstall = function () {
      window.__atInstall = { frames: window.__frames.slice(-10), mode: TesmorUpdater._state().mode };
      return install.apply(this, arguments);
    };
  });
}
