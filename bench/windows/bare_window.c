// The engine's floor for the window benchmark: one GTK window holding one WebKitGTK view, shaped
// like the avatar window (460 x 460, transparent, undecorated, kept above), serving one page from a
// custom scheme. The page's first script asks for bare://localhost/first-script; the program then
// prints "<CLOCK_MONOTONIC ms> first-script" on standard output. The WebGL page also reports the
// animation frames it has had, once a second: "<ms> frames <count>". A page may log any line by asking
// for bare://localhost/log/<line>.
//
//   bare_window static   a page with a line of text
//   bare_window webgl    a page that clears a 460 x 460 WebGL canvas every frame (antialiased,
//                        transparent, as the avatar's stage asks for its context)
//   bare_window folder DIR  the pages and files of a folder (bare://localhost/ is DIR/index.html);
//                        its page stamps itself as above (bench/first_look serves its floor page so)
//
// Without a GPU render node the program makes the application's web-engine choice (number of software
// GL threads), keeping one already made in the environment.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <webkit2/webkit2.h>

static const char* const STAMP = "<script>fetch('bare://localhost/first-script');</script>";

static const char* const STATIC_BODY =
    "<style>html,body{margin:0;height:100%;background:transparent;color:#fff;font:14px sans-serif}</style>"
    "<body>bare window</body>";

static const char* const WEBGL_BODY =
    "<style>html,body{margin:0;height:100%;background:transparent;overflow:hidden}"
    "canvas{display:block;width:100%;height:100%}</style>"
    "<body><canvas id=c width=460 height=460></canvas><script>"
    "const gl = document.getElementById('c').getContext('webgl2', {antialias: true, alpha: true,"
    " premultipliedAlpha: true, powerPreference: 'low-power'});"
    "let frames = 0;"
    "function frame(t) { gl.clearColor(0, 0, 0, 0); gl.clear(gl.COLOR_BUFFER_BIT); frames++;"
    " requestAnimationFrame(frame); }"
    "requestAnimationFrame(frame);"
    "setInterval(() => fetch('bare://localhost/frames/' + frames), 1000);"
    "</script></body>";

static const char* page_body;
static const char* folder;

static double monotonic_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

static const char* content_type(const char* path) {
  if (g_str_has_suffix(path, ".html")) return "text/html";
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".css")) return "text/css";
  return "application/octet-stream";
}

// A file of the served folder; paths with ".." are refused.
static gboolean serve_file(WebKitURISchemeRequest* request, const char* path) {
  if (strstr(path, "..") != NULL) return FALSE;
  gchar* file = g_build_filename(folder, strcmp(path, "/") == 0 ? "index.html" : path + 1, NULL);
  gchar* contents;
  gsize length;
  gboolean found = g_file_get_contents(file, &contents, &length, NULL);
  g_free(file);
  if (!found) return FALSE;
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, (gssize)length, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)length, content_type(strcmp(path, "/") == 0 ? ".html" : path));
  g_object_unref(stream);
  return TRUE;
}

static void on_request(WebKitURISchemeRequest* request, gpointer unused) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  gchar* body;
  if (folder && strcmp(path, "/first-script") != 0 && !g_str_has_prefix(path, "/frames/") && !g_str_has_prefix(path, "/log/") &&
      serve_file(request, path))
    return;
  if (strcmp(path, "/") == 0) {
    body = g_strconcat("<!doctype html><html><head><meta charset=utf-8>", STAMP, "</head>", page_body, "</html>", NULL);
  } else {
    if (strcmp(path, "/first-script") == 0)
      printf("%.3f first-script\n", monotonic_ms());
    else if (g_str_has_prefix(path, "/frames/"))
      printf("%.3f frames %s\n", monotonic_ms(), path + strlen("/frames/"));
    else if (g_str_has_prefix(path, "/log/"))
      printf("%.3f %s\n", monotonic_ms(), path + strlen("/log/"));
    fflush(stdout);
    body = g_strdup("");
  }
  gsize length = strlen(body);
  GInputStream* stream = g_memory_input_stream_new_from_data(body, (gssize)length, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)length, "text/html");
  g_object_unref(stream);
}

static gboolean on_draw_clear(GtkWidget* widget, cairo_t* cr, gpointer unused) {
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  return FALSE;
}

static gboolean has_render_node(void) {
  GDir* dri = g_dir_open("/dev/dri", 0, NULL);
  if (!dri) return FALSE;
  gboolean found = FALSE;
  for (const char* name; !found && (name = g_dir_read_name(dri));) found = g_str_has_prefix(name, "renderD");
  g_dir_close(dri);
  return found;
}

int main(int argc, char** argv) {
  gboolean served_folder = argc == 3 && strcmp(argv[1], "folder") == 0;
  if (!served_folder && (argc != 2 || (strcmp(argv[1], "static") != 0 && strcmp(argv[1], "webgl") != 0))) {
    fprintf(stderr, "usage: bare_window static|webgl|folder DIR\n");
    return 2;
  }
  page_body = strcmp(argv[1], "webgl") == 0 ? WEBGL_BODY : STATIC_BODY;
  if (served_folder) folder = argv[2];
  if (!has_render_node()) {
    setenv("LP_NUM_THREADS", "2", 0);
  }
  gtk_init(NULL, NULL);

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", on_request, NULL, NULL);
  // As the application registers its own scheme: module scripts load from it.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  webkit_web_view_load_uri(view, "bare://localhost/");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare window");
  gtk_window_set_default_size(GTK_WINDOW(window), 460, 460);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
  if (visual) gtk_widget_set_visual(window, visual);
  gtk_widget_set_app_paintable(window, TRUE);
  g_signal_connect(window, "draw", G_CALLBACK(on_draw_clear), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
