// The page's service worker: after one visit the game starts and plays with no network.
// Every file of the page is kept in one cache, named after the version and the files'
// contents (filled in by the build). A new set of files is fetched whole into a cache of its
// own while the old one goes on serving, and it serves nothing before every page of the old
// set has closed: no page ever gets one version's corvane.js with another's corvane.wasm.
'use strict';
var CACHE = '@PAGE_CACHE@';
var FILES = [@PAGE_FILES@];
var OURS = 'corvane-';

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    // Past the browser's HTTP cache, which may still hold an older version's files.
    return cache.addAll(FILES.map(function (file) {
      return new Request(file, {cache: 'reload'});
    }));
  }));
});

// The old versions' caches go; the page that installed the worker is served by it at once.
self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name !== CACHE && name.indexOf(OURS) === 0;
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

// The kept files first; the page under its folder's own address is index.html.
self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(request, {ignoreSearch: true}).then(function (kept) {
      if (kept || request.mode !== 'navigate') {
        return kept || fetch(request);
      }
      return cache.match('index.html').then(function (page) { return page || fetch(request); });
    });
  }));
});
