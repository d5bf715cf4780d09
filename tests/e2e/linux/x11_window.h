// The window seen from outside, on an X display without a window manager: find a top-level
// window by its title, ask it to close as a window manager would (WM_DELETE_WINDOW), and save
// what it shows as a PNG file.
#pragma once

#include <xcb/xcb.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/linux/x11_connection.h"

namespace quillbend::fakes {

class X11Display : X11Connection {
 public:
  // `display` as in $DISPLAY, for example ":12".
  explicit X11Display(const std::string& display) : X11Connection(display) {
    if (Screen()) root_ = Screen()->root;
  }

  bool Connected() const { return root_ != 0; }

  // The mapped children of the root whose title (_NET_WM_NAME, else WM_NAME) is `title`.
  std::vector<xcb_window_t> FindWindows(const std::string& title) {
    std::vector<xcb_window_t> found;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree) return found;
    xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      if (Title(children[i]) == title && IsMapped(children[i])) found.push_back(children[i]);
    }
    std::free(tree);
    return found;
  }

  // Sends the close request a window manager sends when the user closes the window.
  void RequestClose(xcb_window_t window) {
    SendClientMessage(window, Atom("WM_PROTOCOLS"), Atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME);
  }

  // Tells the window that its whole area must be drawn again (an Expose event, as when a window
  // that covered it goes away), after every request sent to the display before this one.
  void Expose(xcb_window_t window) {
    xcb_clear_area(connection_, 1, window, 0, 0, 0, 0);
    xcb_flush(connection_);
  }

  // The colour (0xRRGGBB) of one of the window's pixels; nothing when it cannot be read.
  std::optional<uint32_t> Pixel(xcb_window_t window, int16_t x, int16_t y) {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, 1, 1, ~0u),
        nullptr);
    if (!image) return std::nullopt;
    std::optional<uint32_t> colour;
    if (xcb_get_image_data_length(image) >= 4) {
      const uint8_t* p = xcb_get_image_data(image);
      colour = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    std::free(image);
    return colour;
  }

  // The colours (0xRRGGBB, row by row) of a w×h area of the window at (x, y); empty when they
  // cannot be read.
  std::vector<uint32_t> Pixels(xcb_window_t window, int16_t x, int16_t y, uint16_t w, uint16_t h) {
    std::vector<uint32_t> colours;
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, w, h, ~0u),
        nullptr);
    if (!image) return colours;
    const uint8_t* p = xcb_get_image_data(image);
    if (static_cast<std::size_t>(xcb_get_image_data_length(image)) >= std::size_t{w} * h * 4) {
      for (std::size_t i = 0; i < std::size_t{w} * h; ++i, p += 4) {
        colours.push_back(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
      }
    }
    std::free(image);
    return colours;
  }

  // The smallest size the window asks a window manager to keep it at (the minimum of its
  // WM_NORMAL_HINTS); nothing when it asks for none.
  std::optional<std::pair<uint32_t, uint32_t>> MinimumSize(xcb_window_t window) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NORMAL_HINTS,
                                                XCB_ATOM_WM_SIZE_HINTS, 0, 18),
                               nullptr);
    if (!reply) return std::nullopt;
    std::optional<std::pair<uint32_t, uint32_t>> size;
    // flags, x, y, width, height, min_width, min_height, ...; PMinSize is flag 1 << 4.
    if (xcb_get_property_value_length(reply) >= 7 * 4) {
      const auto* hints = static_cast<const uint32_t*>(xcb_get_property_value(reply));
      if (hints[0] & (1u << 4)) size.emplace(hints[5], hints[6]);
    }
    std::free(reply);
    return size;
  }

  // Writes the window's pixels to `path` as an RGB PNG; false when they cannot be read.
  bool SaveScreenshot(xcb_window_t window, const std::filesystem::path& path) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (!geometry) return false;
    const uint32_t width = geometry->width, height = geometry->height;
    std::free(geometry);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
        nullptr);
    if (!image) return false;
    const uint8_t* pixels = xcb_get_image_data(image);
    const std::size_t length = static_cast<std::size_t>(xcb_get_image_data_length(image));
    if (length < std::size_t{width} * height * 4) {
      std::free(image);
      return false;
    }
    // 32 bits a pixel, blue first; each PNG row starts with its filter byte.
    std::vector<uint8_t> rows;
    rows.reserve((width * 3 + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
      rows.push_back(0);
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = pixels + (std::size_t{y} * width + x) * 4;
        rows.insert(rows.end(), {p[2], p[1], p[0]});
      }
    }
    std::free(image);
    return WritePng(path, width, height, rows);
  }

 private:
  std::string Property(xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    if (!reply) return "";
    std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                      static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
  }

  std::string Title(xcb_window_t window) {
    std::string title = Property(window, Atom("_NET_WM_NAME"));
    return title.empty() ? Property(window, XCB_ATOM_WM_NAME) : title;
  }

  bool IsMapped(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return mapped;
  }

  static void PutBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
  }

  static void Chunk(std::string& png, const char* type, const std::string& data) {
    PutBigEndian(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    PutBigEndian(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                  static_cast<uInt>(body.size()))));
  }

  static bool WritePng(const std::filesystem::path& path, uint32_t width, uint32_t height,
                       const std::vector<uint8_t>& rows) {
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packed_size, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, rows.data(),
                 static_cast<uLong>(rows.size())) != Z_OK) {
      return false;
    }
    packed.resize(packed_size);
    std::string header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", "");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << png;
    return static_cast<bool>(out.flush());
  }

  xcb_window_t root_ = 0;
};

}  // namespace quillbend::fakes
