// Starts the game in the page and stands in for what a desktop gives a program: a console
// (the browser's), the end of the process (a page saying so, with a fresh start on offer),
// and one sentence for each way the start can fail.
'use strict';
(function () {
  var canvas = document.getElementById('canvas');
  var message = document.getElementById('message');
  var sentence = document.getElementById('sentence');
  var again = document.getElementById('again');
  var started = false;

  function show(text, offerAgain) {
    canvas.hidden = true;
    message.hidden = false;
    sentence.textContent = text;
    again.hidden = !offerAgain;
    if (offerAgain) {
      again.focus();
    }
  }

  // What went wrong is said on the page and, as an error, in the console.
  function fail(text, offerAgain) {
    console.error(text);
    show(text, offerAgain);
  }

  // Playing again loads the page anew: the program starts afresh, as on the desktop.
  again.addEventListener('click', function () { location.reload(); });

  // Faults of the page's scripts go to the console as errors, in every browser alike.
  window.addEventListener('error', function (event) {
    console.error('corvane: ' + event.message);
  });
  window.addEventListener('unhandledrejection', function (event) {
    // The program's end unwinds its stack as a rejected promise: no fault.
    if (event.reason && event.reason.name === 'ExitStatus') {
      event.preventDefault();
      return;
    }
    console.error('corvane: ' + event.reason);
  });

  // The right button belongs to the game, never to the browser's menu.
  canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });

  // A whole device-pixel ratio shows each frame pixel as an exact block; a fractional one
  // would make blocks of uneven sizes, so there the browser smooths instead.
  function fitRatio() {
    var ratio = window.devicePixelRatio || 1;
    canvas.classList.toggle('fractional', Math.round(ratio) !== ratio);
  }
  fitRatio();
  window.addEventListener('resize', fitRatio);

  if (location.protocol === 'file:') {
    fail('This page cannot run from a file: serve its folder with a web server ' +
         '(for example "python3 -m http.server" in it) and open the address it gives.', false);
    return;
  }
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run WebAssembly: open the page in a current browser.', false);
    return;
  }

  function downloadFailed() {
    fail('The game could not be downloaded: check the connection and reload the page.', false);
  }

  window.Module = {
    canvas: canvas,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.error(text); },
    onRuntimeInitialized: function () { started = true; },
    onExit: function (status) {
      // The program's exit status, where a desktop's shell would see it.
      console.info('corvane exited with status ' + status);
      show(status === 0 ? 'The game has ended.'
                        : 'The game has ended (status ' + status + ').', true);
    },
    onAbort: function () {
      if (!started) {
        downloadFailed();
      } else {
        fail('The game stopped with an error: reload the page to play again.', true);
      }
    }
  };

  var script = document.createElement('script');
  script.src = 'corvane.js';
  script.onerror = downloadFailed;
  document.body.appendChild(script);
})();
