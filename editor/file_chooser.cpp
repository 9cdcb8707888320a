/*
 * Answers a page's file inputs in two halves: the signal handler shows a panel and returns at
 * once, and the response callback later gives the request its files or a cancel.
 */
#include "editor/file_chooser.h"

#include <vector>

namespace {

void panelEnded(GtkNativeDialog *panel, gint response, gpointer data) {
    auto *request = static_cast<WebKitFileChooserRequest *>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList *files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(panel));
        std::vector<const gchar *> names;
        for (GSList *item = files; item != nullptr; item = item->next) {
            names.push_back(static_cast<const gchar *>(item->data));
        }
        // The list carries no length, so a null must end it: two chosen files make three entries.
        names.push_back(nullptr);
        webkit_file_chooser_request_select_files(request, names.data());
        g_slist_free_full(files, g_free);
    } else {
        webkit_file_chooser_request_cancel(request);
    }
    g_object_unref(request);
    g_object_unref(panel);
}

}  // namespace

gboolean runOpenPanel(WebKitWebView *, WebKitFileChooserRequest *request, gpointer) {
    GtkFileChooserNative *panel =
        gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(panel),
                                         webkit_file_chooser_request_get_select_multiple(request));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(panel), FALSE);
    // The user answers after this handler has returned, so the extra reference keeps the request
    // alive until panelEnded drops it.
    g_signal_connect(panel, "response", G_CALLBACK(&panelEnded), g_object_ref(request));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(panel));
    return TRUE;
}
