// The map page's functions, called by the program (through its bridge) and by the print
// window (directly):
//   Initialize(kind)            'BMap' or 'GMap': the tiles of that kind; clears the marker
//   CreateOrUpdate(text, icon, title, latitude, longitude, heading)
//                               places or moves the car marker, turned to the heading in
//                               whole degrees and labelled with the text
//   SetMapCenter(latitude, longitude)
//   MarkerState()               read-only: the marker as the page shows it, as JSON text
//                               (also handed to Js2Cpp when the program's bridge is there)
// Texts are shown as text, never as markup. A position that is not a finite number or lies
// out of range leaves the marker where it was. The page fetches nothing from afar but the
// tile images of its tile sources (tiles.js).
(function () {
  'use strict';

  var START_CENTER = [30, 110];
  var START_ZOOM = 3;
  var MARKER_ZOOM = 16;
  var SVG_NS = 'http://www.w3.org/2000/svg';

  var map = null;
  var tiles = null;
  var tileUrl = '';
  var marker = null;
  var car = null;    // the icon's turning element
  var label = null;  // the element that shows the marker text
  var state = {kind: '', text: '', title: '', latitude: null, longitude: null, heading: 0};

  function ensureMap() {
    if (map) return map;
    map = L.map('map', {zoomControl: true, attributionControl: true}).setView(START_CENTER, START_ZOOM);
    map.attributionControl.setPrefix(false);
    L.control.scale({imperial: false}).addTo(map);
    return map;
  }

  // A number, or a text that is one; anything else gives NaN.
  function toNumber(v) {
    if (typeof v === 'number') return v;
    if (typeof v === 'string' && /^\s*[-+]?(\d+(\.\d*)?|\.\d+)\s*$/.test(v)) return Number(v);
    return NaN;
  }

  // A finite latitude and longitude within their ranges.
  function onEarth(lat, lon) {
    return isFinite(lat) && isFinite(lon) && Math.abs(lat) <= 90 && Math.abs(lon) <= 180;
  }

  function textOf(v) {
    return v === undefined || v === null ? '' : String(v);
  }

  // Markup-free text for Leaflet options that take HTML.
  function escapeHtml(text) {
    var div = document.createElement('div');
    div.textContent = text;
    return div.innerHTML;
  }

  function svgElement(name, attributes) {
    var e = document.createElementNS(SVG_NS, name);
    Object.keys(attributes).forEach(function (k) { e.setAttribute(k, attributes[k]); });
    return e;
  }

  // A car seen from above, its front up (heading 0 points north).
  function carIconElement() {
    var holder = document.createElement('div');
    var svg = svgElement('svg', {viewBox: '0 0 32 32', width: '32', height: '32'});
    svg.appendChild(svgElement('rect', {x: '9', y: '3', width: '14', height: '26', rx: '5',
                                        fill: '#d62828', stroke: '#3b0d0d', 'stroke-width': '1.5'}));
    svg.appendChild(svgElement('rect', {x: '11', y: '8', width: '10', height: '6', rx: '2', fill: '#bfe3ff'}));
    svg.appendChild(svgElement('rect', {x: '11', y: '21', width: '10', height: '4', rx: '1.5', fill: '#bfe3ff'}));
    svg.appendChild(svgElement('path', {d: 'M16 0 L20 4 L12 4 Z', fill: '#3b0d0d'}));
    holder.appendChild(svg);
    car = holder;
    return holder;
  }

  function turnCar(heading) {
    if (car) car.style.transform = 'rotate(' + heading + 'deg)';
  }

  function showText(text) {
    if (!marker) return;
    if (text === '') {
      marker.unbindTooltip();
      label = null;
      return;
    }
    if (!label) {
      label = document.createElement('span');
      label.className = 'car-label';
      marker.bindTooltip(label, {permanent: true, direction: 'top', offset: [0, -16]});
    }
    label.textContent = text;
    marker.openTooltip();
  }

  function removeMarker() {
    if (marker) map.removeLayer(marker);
    marker = null;
    car = null;
    label = null;
    state.text = '';
    state.title = '';
    state.latitude = null;
    state.longitude = null;
    state.heading = 0;
  }

  window.Initialize = function (kind) {
    ensureMap();
    var k = kind === 'BMap' ? 'BMap' : 'GMap';
    if (tiles) map.removeLayer(tiles);
    tiles = null;
    tileUrl = '';
    removeMarker();
    var sources = typeof TILE_SOURCES === 'object' && TILE_SOURCES ? TILE_SOURCES : {};
    var source = sources[k];
    if (source && typeof source.url === 'string') {
      // Where tiles cannot be reached the map's plain background shows.
      tiles = L.tileLayer(source.url, {
        maxZoom: typeof source.maxZoom === 'number' ? source.maxZoom : 19,
        attribution: escapeHtml(textOf(source.attribution))
      }).addTo(map);
      tileUrl = source.url;
    }
    state.kind = k;
    return true;
  };

  window.CreateOrUpdate = function (text, icon, title, latitude, longitude, heading) {
    var lat = toNumber(latitude);
    var lon = toNumber(longitude);
    if (!onEarth(lat, lon)) return false;
    var turn = toNumber(heading);
    turn = isFinite(turn) ? ((turn % 360) + 360) % 360 : 0;
    ensureMap();
    var at = L.latLng(lat, lon);
    if (!marker) {
      marker = L.marker(at, {
        icon: L.divIcon({className: 'car-icon', html: carIconElement(), iconSize: [32, 32], iconAnchor: [16, 16]}),
        keyboard: false
      }).addTo(map);
      map.setView(at, Math.max(map.getZoom(), MARKER_ZOOM), {animate: false});
    } else {
      marker.setLatLng(at);
      map.setView(at, map.getZoom(), {animate: false});
    }
    turnCar(turn);
    state.text = textOf(text);
    state.title = textOf(title);
    var element = marker.getElement();
    if (element) element.setAttribute('title', state.title);
    showText(state.text);
    state.latitude = lat;
    state.longitude = lon;
    state.heading = turn;
    return true;
  };

  window.SetMapCenter = function (latitude, longitude) {
    var lat = toNumber(latitude);
    var lon = toNumber(longitude);
    if (!onEarth(lat, lon)) return false;
    ensureMap().setView(L.latLng(lat, lon), map.getZoom(), {animate: false});
    return true;
  };

  window.MarkerState = function () {
    var m = ensureMap();
    var point = marker ? m.latLngToContainerPoint(marker.getLatLng()) : null;
    var center = m.getCenter();
    var json = JSON.stringify({
      kind: state.kind,
      tiles: tileUrl,
      shown: marker !== null,
      text: label ? label.textContent : '',
      title: state.title,
      latitude: state.latitude,
      longitude: state.longitude,
      heading: state.heading,
      rotation: car ? car.style.transform : '',
      x: point ? Math.round(point.x) : null,
      y: point ? Math.round(point.y) : null,
      zoom: m.getZoom(),
      center: [center.lat, center.lng]
    });
    if (typeof window.Js2Cpp === 'function') window.Js2Cpp('MarkerState', json);
    return json;
  };

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', ensureMap);
  } else {
    ensureMap();
  }
})();
