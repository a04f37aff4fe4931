#include "platform/gtk/pane_transfer.hpp"

#include "platform/gtk/barrier.hpp"
#include "platform/gtk/gobject_ref.hpp"

#include <gtk/gtk.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace quorin::platform::gtk {

namespace {

// The bytes of a dropped file are copied into the page: past this total the drop is left out
// rather than stalling the UI thread on a huge file.
constexpr goffset drop_bytes_limit = 256 * 1024 * 1024;
constexpr char pasted_image_name[] = "image.png";
constexpr char pasted_image_type[] = "image/png";

// Runs in a world of its own with `files`, a comma-separated list of base64 fields (name, type
// and bytes of each file in turn), `uris` (other URIs dropped, as a URI list) and `event`: "paste",
// or "drop" at `x`, `y` in CSS pixels. A paste goes to the focused element, a drop to the element
// under the pointer, after the enter and over events a real drag gives.
constexpr char dispatch_script[] = R"js(
const bytes = (field) => {
  const text = atob(field);
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) out[i] = text.charCodeAt(i);
  return out;
};
const fields = files ? files.split(',') : [];
const transfer = new DataTransfer();
for (let i = 0; i + 2 < fields.length; i += 3) {
  const [name, type] = [fields[i], fields[i + 1]].map((f) => new TextDecoder().decode(bytes(f)));
  transfer.items.add(new File([bytes(fields[i + 2])], name, { type }));
}
if (uris) transfer.setData('text/uri-list', uris);
const init = { bubbles: true, cancelable: true, composed: true };
if (event === 'paste') {
  let target = document.activeElement || document.body;
  while (target.shadowRoot && target.shadowRoot.activeElement) target = target.shadowRoot.activeElement;
  target.dispatchEvent(new ClipboardEvent('paste', { ...init, clipboardData: transfer }));
} else {
  const target = document.elementFromPoint(x, y) || document.body;
  const at = { ...init, clientX: x, clientY: y, dataTransfer: transfer };
  for (const type of ['dragenter', 'dragover', 'drop']) target.dispatchEvent(new DragEvent(type, at));
}
return true;
)js";

using Bytes = std::unique_ptr<GBytes, decltype(&g_bytes_unref)>;

struct PageFile {
  std::string name, type;
  Bytes bytes;
};

void append_base64(std::string& out, const void* data, gsize size) {
  if (!out.empty()) out += ',';
  GChars encoded(g_base64_encode(static_cast<const guchar*>(data), size));
  out += encoded.get();
}

// The engine takes plain values only as arguments: the files go as one string.
void dispatch(WebKitWebView* view, const std::vector<PageFile>& files, const char* event, double x, double y,
              const std::string& uris = {}) {
  std::string fields;
  for (const auto& f : files) {
    gsize size = 0;
    const auto* data = g_bytes_get_data(f.bytes.get(), &size);
    append_base64(fields, f.name.data(), f.name.size());
    append_base64(fields, f.type.data(), f.type.size());
    append_base64(fields, data, size);
  }
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "files", "s", fields.c_str());
  g_variant_dict_insert(&args, "uris", "s", uris.c_str());
  g_variant_dict_insert(&args, "event", "s", event);
  g_variant_dict_insert(&args, "x", "d", x);
  g_variant_dict_insert(&args, "y", "d", y);
  webkit_web_view_call_async_javascript_function(
      view, dispatch_script, -1, g_variant_dict_end(&args), "quorin-transfer", nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (auto* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                                result, &error)) {
          g_object_unref(value);
        }
        if (error) g_warning("handing files to the page: %s", error->message);
        g_clear_error(&error);
      },
      nullptr);
}

// --- Paste -------------------------------------------------------------------------------------

bool offers(GdkContentFormats* formats, const char* prefix) {
  gsize n = 0;
  const char* const* types = gdk_content_formats_get_mime_types(formats, &n);
  for (gsize i = 0; i < n; ++i) {
    if (std::strncmp(types[i], prefix, std::strlen(prefix)) == 0) return true;
  }
  return false;
}

// An image alone: anything with text or URIs besides is the engine's to paste.
bool image_only(GdkContentFormats* formats) {
  const bool image =
      offers(formats, "image/") || gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE);
  const bool text = offers(formats, "text/") || gdk_content_formats_contain_gtype(formats, G_TYPE_STRING) ||
                    gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST);
  return image && !text;
}

void image_read(GObject* source, GAsyncResult* result, gpointer data) {
  Ref<WebKitWebView> view(static_cast<WebKitWebView*>(data));
  barrier("pasted image", [&] {
    GError* error = nullptr;
    Ref<GdkTexture> texture(gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(source), result, &error));
    if (!texture) {
      g_warning("reading the clipboard's image: %s", error ? error->message : "no image");
      g_clear_error(&error);
      return;
    }
    std::vector<PageFile> files;
    files.push_back({pasted_image_name, pasted_image_type,
                     Bytes(gdk_texture_save_to_png_bytes(texture.get()), g_bytes_unref)});
    dispatch(view.get(), files, "paste", 0, 0);
  });
}

gboolean key_pressed(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType state, gpointer) {
  return barrier(
      "paste",
      [&]() -> gboolean {
        const auto mods = state & gtk_accelerator_get_default_mod_mask();
        const bool paste = ((keyval == GDK_KEY_v || keyval == GDK_KEY_V) && mods == GDK_CONTROL_MASK) ||
                           (keyval == GDK_KEY_Insert && mods == GDK_SHIFT_MASK);
        if (!paste) return FALSE;
        auto* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(keys));
        auto* clipboard = gtk_widget_get_clipboard(widget);
        if (!image_only(gdk_clipboard_get_formats(clipboard))) return FALSE;
        gdk_clipboard_read_texture_async(clipboard, nullptr, image_read, g_object_ref(widget));
        return TRUE;
      },
      FALSE);
}

// --- Drop --------------------------------------------------------------------------------------

// Files dragged from another program; the engine's own drags and anything else stay the engine's.
gboolean drop_accept(GtkDropTarget*, GdkDrop* drop, gpointer) {
  return gdk_drop_get_drag(drop) == nullptr &&
         gdk_content_formats_contain_gtype(gdk_drop_get_formats(drop), GDK_TYPE_FILE_LIST);
}

struct DropLoad {
  Ref<WebKitWebView> view;
  std::vector<Ref<GFile>> pending;
  std::string uris;  // what is not a local file (a link from a browser) goes as its URI
  std::vector<PageFile> loaded;
  double x = 0, y = 0;
  goffset total = 0;
};

void load_next(std::unique_ptr<DropLoad> load);

void file_loaded(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<DropLoad> load(static_cast<DropLoad*>(data));
  barrier("dropped file", [&] {
    char* contents = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!g_file_load_contents_finish(G_FILE(source), result, &contents, &size, nullptr, &error)) {
      g_warning("reading a dropped file: %s", error ? error->message : "unknown error");
      g_clear_error(&error);
      return;  // the drop is left out as a whole
    }
    load->total += static_cast<goffset>(size);
    GChars name(g_file_get_basename(G_FILE(source)));
    GChars guessed(
        g_content_type_guess(name.get(), reinterpret_cast<const guchar*>(contents), size, nullptr));
    GChars mime(g_content_type_get_mime_type(guessed.get()));
    // A type the desktop cannot name is left empty, as a browser leaves it.
    const std::string type =
        mime && std::strcmp(mime.get(), "application/octet-stream") != 0 ? mime.get() : "";
    load->loaded.push_back({name.get(), type, Bytes(g_bytes_new_take(contents, size), g_bytes_unref)});
    if (load->total > drop_bytes_limit) {
      g_warning("dropped files left out: more than %lld bytes", static_cast<long long>(drop_bytes_limit));
      return;
    }
    load_next(std::move(load));
  });
}

void load_next(std::unique_ptr<DropLoad> load) {
  if (load->pending.empty()) {
    dispatch(load->view.get(), load->loaded, "drop", load->x, load->y, load->uris);
    return;
  }
  auto file = std::move(load->pending.back());
  load->pending.pop_back();
  g_file_load_contents_async(file.get(), nullptr, file_loaded, load.release());
}

gboolean dropped(GtkDropTarget* target, const GValue* value, double x, double y, gpointer) {
  return barrier(
      "drop",
      [&]() -> gboolean {
        if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return FALSE;
        auto* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(target));
        auto load = std::make_unique<DropLoad>();
        load->view = Ref<WebKitWebView>::add(WEBKIT_WEB_VIEW(widget));
        // Widget pixels are CSS pixels at the page's zoom.
        const double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(widget));
        load->x = x / (zoom > 0 ? zoom : 1);
        load->y = y / (zoom > 0 ? zoom : 1);
        auto* files = static_cast<GSList*>(g_value_get_boxed(value));
        // Taken from the back: reversed, so the page gets them in the order dragged.
        for (auto* f = files; f; f = f->next) {
          auto* file = G_FILE(f->data);
          if (g_file_is_native(file)) {
            load->pending.insert(load->pending.begin(), Ref<GFile>::add(file));
          } else {
            GChars uri(g_file_get_uri(file));
            load->uris.append(load->uris.empty() ? "" : "\r\n").append(uri.get());
          }
        }
        if (load->pending.empty() && load->uris.empty()) return FALSE;
        load_next(std::move(load));
        return TRUE;
      },
      FALSE);
}

}  // namespace

void connect_child_transfers(WebKitWebView* view) {
  auto* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(key_pressed), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(view), keys);

  auto* drop = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drop), GTK_PHASE_CAPTURE);
  g_signal_connect(drop, "accept", G_CALLBACK(drop_accept), nullptr);
  g_signal_connect(drop, "drop", G_CALLBACK(dropped), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(drop));
}

}  // namespace quorin::platform::gtk
