// Frame requests asked again when they go unanswered. Loaded before Leaflet, which takes
// requestAnimationFrame when it loads.
//
// On a loaded machine the browser runtime can leave a page's request for its next frame
// unanswered, though it answers the next request at once. The map then stands still
// half-way through what it was drawing (a tile half faded in, a zoom half done) until
// something else asks for a frame, which on a paused map may be never. So while a request
// has waited ASK_AGAIN_MS, a frame is asked for again; its answer comes with the waiting
// callbacks.
(function () {
  'use strict';

  var ASK_AGAIN_MS = 250;
  var ask = window.requestAnimationFrame;
  if (typeof ask !== 'function') return;
  ask = ask.bind(window);
  var waitingSince = 0;  // when the oldest unanswered request was made; 0 when none waits

  function answered() { waitingSince = 0; }

  window.requestAnimationFrame = function (callback) {
    if (!waitingSince) waitingSince = Date.now();
    return ask(function (time) {
      answered();
      callback(time);
    });
  };

  setInterval(function () {
    if (waitingSince && Date.now() - waitingSince >= ASK_AGAIN_MS) {
      waitingSince = Date.now();
      ask(answered);
    }
  }, ASK_AGAIN_MS);
})();
