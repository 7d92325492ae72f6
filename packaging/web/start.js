// Starts the game in the page and stands in for what a desktop gives a program: a console
// (the browser's), a window of the right size for the screen, the keys a phone has not got
// (the page's buttons), the end of the process (a page saying so, with a fresh start on
// offer), and one sentence for each way the start can fail. It also has a service worker
// (sw.js) keep the page's files, for play with no network.
'use strict';
(function () {
  var main = document.getElementById('main');
  var heading = document.getElementById('top');
  var canvas = document.getElementById('canvas');
  var buttons = document.getElementById('buttons');
  var message = document.getElementById('message');
  var sentence = document.getElementById('sentence');
  var again = document.getElementById('again');
  var started = false;
  var ended = false;
  // The page's buttons and the keys they stand for, by character code.
  var keyButtons = [['deal', 32], ['replay', 114], ['end', 27]];

  // The frame's size in the program's pixels, as the page first gives the canvas (the
  // program resizes the canvas itself to the screen's pixels).
  var FRAME_WIDTH = canvas.width;
  var FRAME_HEIGHT = canvas.height;
  // A whole number of device pixels per frame pixel is taken where it is this close below
  // the largest scale that fits: every frame pixel is then an exact block.
  var WHOLE_SLACK = 0.05;
  // The program's scale limits and device pixels per frame pixel at 100 %, in quarters: the
  // build writes them in from screen/host_scale.h, where the program takes them from.
  var SMALLEST_QUARTERS = @MIN_QUARTERS@;
  var LARGEST_QUARTERS = @MAX_QUARTERS@;
  var QUARTERS_100 = @QUARTERS_100@;

  function show(text, offerAgain) {
    ended = true;
    canvas.hidden = true;
    message.hidden = false;
    sentence.textContent = text;
    again.hidden = !offerAgain;
    for (var i = 0; i < keyButtons.length; ++i) {
      document.getElementById(keyButtons[i][0]).disabled = true;
    }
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

  // The right button belongs to the game, never to the browser's menu, and a long press
  // anywhere on the page opens none either.
  main.addEventListener('contextmenu', function (event) { event.preventDefault(); });

  // Keys that would scroll the page and type nothing: the game's, never the page's. (Space
  // must reach the page's key handling, where the game takes it as typed text.)
  var SCROLL_KEYS = ['PageUp', 'PageDown', 'Home', 'End', 'ArrowUp', 'ArrowDown', 'ArrowLeft',
                     'ArrowRight'];
  window.addEventListener('keydown', function (event) {
    if (SCROLL_KEYS.indexOf(event.key) >= 0) {
      event.preventDefault();
    }
  });

  // Once a finger touches the page, the hint speaks of taps; a phone's or tablet's browser
  // says so before. The page is fitted anew after the touch has been taken where it was.
  function touchSeen() {
    setTimeout(function () {
      if (!document.documentElement.classList.contains('touch')) {
        document.documentElement.classList.add('touch');
        fit();
      }
    }, 0);
  }
  if (window.matchMedia && window.matchMedia('(hover: none) and (pointer: coarse)').matches) {
    document.documentElement.classList.add('touch');
  }
  window.addEventListener('touchstart', touchSeen, {capture: true, passive: true});

  // ---- The frame's size: the one rule ----

  function cssPixels(value) {
    return parseFloat(value) || 0;
  }

  // The room for the frame in CSS pixels, with the heading, hint and buttons above and below
  // it or, `side`, beside it, and the page's padding (which holds the safe areas) around.
  function roomFor(side) {
    main.classList.toggle('side', side);
    var style = getComputedStyle(main);
    var page = document.documentElement;
    var width = page.clientWidth - cssPixels(style.paddingLeft) - cssPixels(style.paddingRight);
    var height = page.clientHeight - cssPixels(style.paddingTop) -
                 cssPixels(style.paddingBottom);
    if (side) {
      width -= heading.getBoundingClientRect().width + cssPixels(style.columnGap);
    } else {
      height -= heading.getBoundingClientRect().height + buttons.getBoundingClientRect().height +
                2 * cssPixels(style.rowGap);
    }
    return {width: width, height: height};
  }

  // Device pixels per frame pixel, in quarters, for a room of CSS pixels at a device-pixel
  // ratio: the largest that fits, at most one CSS pixel per frame pixel, in quarter steps
  // rounded down, or the whole number just below where that is within WHOLE_SLACK.
  function quartersFor(room, ratio) {
    var fits = Math.min(room.width * ratio / FRAME_WIDTH, room.height * ratio / FRAME_HEIGHT,
                        ratio);
    var whole = Math.floor(fits + 1e-9);
    var quarters = Math.floor(QUARTERS_100 * fits + 1e-9);
    if (whole >= 1 && whole >= fits * (1 - WHOLE_SLACK)) {
      quarters = QUARTERS_100 * whole;
    }
    return Math.max(SMALLEST_QUARTERS, Math.min(LARGEST_QUARTERS, quarters));
  }

  // The program's own rounding of a frame length to device pixels at a scale (its
  // scale::deviceLength): to the nearest pixel.
  function deviceLength(length, quarters) {
    return Math.floor((length * quarters + QUARTERS_100 / 2) / QUARTERS_100);
  }

  // Moves the canvas onto whole CSS pixels: centring may leave it half a pixel off. The
  // pointer's position on the canvas is the event's whole-pixel clientX less the canvas's
  // left edge, and Emscripten takes that edge exactly in some versions and rounded down in
  // others, so a half-pixel edge put the pointer one frame pixel apart between builds.
  function alignToWholePixels() {
    canvas.style.left = canvas.style.top = '0px';
    var rect = canvas.getBoundingClientRect();
    canvas.style.left = Math.round(rect.left) - rect.left + 'px';
    canvas.style.top = Math.round(rect.top) - rect.top + 'px';
  }

  // Sizes the canvas for the screen: the layout (side by side only where that gives a larger
  // frame) and the CSS size that covers exactly the device pixels the program will draw. The
  // program takes the scale from Module.pageScaleQuarters.
  function fit() {
    var ratio = window.devicePixelRatio || 1;
    // The canvas takes no room while the room is measured.
    canvas.style.width = canvas.style.height = message.style.width = '0px';
    var stacked = quartersFor(roomFor(false), ratio);
    var beside = quartersFor(roomFor(true), ratio);
    var side = beside > stacked;
    var quarters = side ? beside : stacked;
    main.classList.toggle('side', side);
    var width = deviceLength(FRAME_WIDTH, quarters) / ratio + 'px';
    var height = deviceLength(FRAME_HEIGHT, quarters) / ratio + 'px';
    canvas.style.width = width;
    canvas.style.height = height;
    message.style.width = width;
    message.style.minHeight = height;
    alignToWholePixels();
    var changed = window.Module && Module.pageScaleQuarters !== quarters;
    if (window.Module) {
      Module.pageScaleQuarters = quarters;
      if (changed && started && !ended && Module._corvanePageResized) {
        Module._corvanePageResized();
      }
    }
    return quarters;
  }
  var firstQuarters = fit();
  window.addEventListener('resize', fit);
  // A font that loads after the first layout changes the heading's size, and so where the
  // canvas sits.
  if (document.fonts) {
    document.fonts.ready.then(fit);
  }

  // ---- The keys a phone has not got ----

  // Each button queues its key as typing it would: the game reads it as that key. A button
  // never takes the keyboard's focus, so a key typed after it reaches the game alone.
  keyButtons.forEach(function (entry) {
    var button = document.getElementById(entry[0]);
    button.addEventListener('mousedown', function (event) { event.preventDefault(); });
    button.addEventListener('click', function () {
      button.blur();
      if (started && !ended && Module._corvanePageKey) {
        Module._corvanePageKey(entry[1]);
      }
    });
  });

  if (location.protocol === 'file:') {
    fail('This page cannot run from a file: serve its folder with a web server ' +
         '(for example "python3 -m http.server" in it) and open the address it gives.', false);
    return;
  }
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run WebAssembly: open the page in a current browser.', false);
    return;
  }

  // Kept by the worker, the page starts with no network after one visit. The worker is
  // registered once the game runs, so that its own downloads do not delay the first start.
  // Served without HTTPS from another host than this machine, the browser allows no worker:
  // the page then plays as before, online only.
  function keepForOffline() {
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.register('sw.js').catch(function (error) {
        console.info('corvane: no offline play: ' + error.message);
      });
    }
  }

  function downloadFailed() {
    fail('The game could not be downloaded: check the connection and reload the page.', false);
  }

  window.Module = {
    canvas: canvas,
    pageScaleQuarters: firstQuarters,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.error(text); },
    onRuntimeInitialized: function () {
      started = true;
      keepForOffline();
    },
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
