// Raster tile sources of the map page, one per map kind ("GMap", "BMap"). The page draws its
// tiles from these addresses and the program lets the page fetch images from nowhere else,
// so the object literal below is plain JSON: the program reads it too.
//
// Both kinds use OpenStreetMap's standard tiles (their tile usage policy allows light use by
// an application that names itself and shows the attribution).
var TILE_SOURCES = {
  "GMap": {
    "url": "https://tile.openstreetmap.org/{z}/{x}/{y}.png",
    "attribution": "\u00a9 OpenStreetMap contributors",
    "maxZoom": 19
  },
  "BMap": {
    "url": "https://tile.openstreetmap.org/{z}/{x}/{y}.png",
    "attribution": "\u00a9 OpenStreetMap contributors",
    "maxZoom": 19
  }
};
