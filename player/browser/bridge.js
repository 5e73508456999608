// The map browser's bridge, installed by the program in every document before the page's
// own scripts (after Qt's qwebchannel.js). It offers the page the native function Js2Cpp
// (also as a method of `external`, which refers to the global object) and delivers the
// program's "clientMsg" messages by calling the page's Initialize, CreateOrUpdate or
// SetMapCenter with the message's JSON arguments. No script text crosses: unknown
// commands, bad JSON and arguments that are no array are ignored.
(function () {
  'use strict';
  var functions = {initMap: 'Initialize', createOrUpdate: 'CreateOrUpdate', setMapCenter: 'SetMapCenter'};
  var renderer = null;
  var v8 = null;
  var waiting = [];  // Js2Cpp calls made before the channel is up

  function deliver(command, argsJson) {
    if (typeof command !== 'string' || !Object.prototype.hasOwnProperty.call(functions, command)) return;
    var args;
    try {
      args = JSON.parse(argsJson);
    } catch (e) {
      return;
    }
    if (!Array.isArray(args)) return;
    var fn = window[functions[command]];
    if (typeof fn !== 'function') return;
    try {
      fn.apply(window, args);
    } catch (e) {
      console.error('map page: ' + functions[command] + ' failed: ' + e);
    }
  }

  window.Js2Cpp = function () {
    var strings = Array.prototype.map.call(arguments, function (a) { return String(a); });
    if (v8) {
      v8.Js2Cpp(strings);
    } else {
      waiting.push(strings);
    }
  };
  window.external = window;

  if (typeof QWebChannel !== 'function' || typeof qt === 'undefined' || !qt.webChannelTransport) return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    renderer = channel.objects.qorRenderer;
    v8 = channel.objects.qorV8;
    if (!renderer || !v8) return;
    waiting.forEach(function (strings) { v8.Js2Cpp(strings); });
    waiting = [];
    renderer.clientMsg.connect(deliver);
    // Messages wait in the program until the page's own functions exist.
    var ready = function () { renderer.PageReady(); };
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', ready);
    } else {
      ready();
    }
  });
})();
