/*
 * Asks for the account password in a GTK dialog and has PAM check it. confirmOwner builds the
 * dialog and returns at once; the dialog's response goes to promptEnded, which reports a refusal
 * directly or starts a thread that runs pamConfirmsOwner. PAM calls back into converse for the
 * answers while that check runs. The outcome reaches the caller only through `done`, which may be
 * called on a different thread from the one that asked.
 */
#include "editor/owner_prompt.h"

#include <gtk/gtk.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <utility>

namespace {

// Borrows the arguments of pamConfirmsOwner, which outlive the PAM session that uses them.
struct Conversation {
    const std::string *user;
    const std::string *password;
};

// Answers PAM's questions: the password for hidden prompts, the user's name
// for visible ones; messages are not shown. Responses are PAM's to free.
int converse(int count, const struct pam_message **messages, struct pam_response **responses, void *data) {
    if (count <= 0) return PAM_CONV_ERR;
    const auto *conversation = static_cast<const Conversation *>(data);
    // Allocated with calloc because PAM releases it with free. The zeroes matter as well: a
    // message that needs no answer keeps a null response.
    auto *answers = static_cast<pam_response *>(calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (answers == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const char *answer = nullptr;
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) answer = conversation->password->c_str();
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_ON) answer = conversation->user->c_str();
        if (answer != nullptr) answers[i].resp = strdup(answer);
    }
    *responses = answers;
    return PAM_SUCCESS;
}

// Goes by the real user id, not the effective one. Empty when the id has no account entry, which
// canConfirmOwner and pamConfirmsOwner both treat as no owner.
std::string currentUser() {
    const passwd *entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "";
}

// Owned by the dialog's response connection and deleted with it.
struct PromptState {
    std::function<void(bool)> done;
    GtkWidget *entry = nullptr;
};

// explicit_bzero is not optimized away as a plain memset might be. It has to come before clear(),
// which sets the size to 0 and would leave nothing to overwrite.
void wipe(std::string &secret) {
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

void promptEnded(GtkDialog *dialog, gint response, gpointer data) {
    auto *state = static_cast<PromptState *>(data);
    // The callback and the text are taken out before the dialog is destroyed, since the entry goes
    // with it and the state belongs to its signal connection.
    std::function<void(bool)> done = std::move(state->done);
    GtkEntry *entry = GTK_ENTRY(state->entry);
    std::string password = response == GTK_RESPONSE_OK ? gtk_entry_get_text(entry) : "";
    gtk_entry_set_text(entry, "");
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // Cancel, Escape and closing the window all end here, and `done` runs on the main thread.
    if (response != GTK_RESPONSE_OK) {
        done(false);
        return;
    }
    // PAM may take seconds (a failed attempt is delayed on purpose): the
    // check runs beside the main loop, and the password lives only as long.
    std::thread([password = std::move(password), done = std::move(done)]() mutable {
        // From here on it is the worker thread, and `done` is called on it too, so a callback that
        // touches GTK has to go back to the main loop first.
        const bool confirmed = pamConfirmsOwner(currentUser(), password);
        wipe(password);
        done(confirmed);
    }).detach();
}

}  // namespace

// True only when both the password and the account pass. A failed pam_start leaves no session to
// end; after a successful one, pam_end gets the last result, which PAM hands to the modules'
// cleanup.
bool pamConfirmsOwner(const std::string &user, const std::string &password) {
    if (user.empty()) return false;
    Conversation conversation{&user, &password};
    const pam_conv conv{&converse, &conversation};
    pam_handle_t *handle = nullptr;
    if (pam_start(kOwnerPamService, user.c_str(), &conv, &handle) != PAM_SUCCESS) return false;
    int result = pam_authenticate(handle, 0);
    // A right password is not enough: this step refuses accounts that are expired or not allowed
    // in now.
    if (result == PAM_SUCCESS) result = pam_acct_mgmt(handle, 0);
    pam_end(handle, result);
    return result == PAM_SUCCESS;
}

// Checks only that a prompt can be shown and that there is a name to check, not how PAM is
// configured.
bool PamOwnerAuthenticator::canConfirmOwner() {
    return gdk_display_get_default() != nullptr && !currentUser().empty();
}

void PamOwnerAuthenticator::confirmOwner(const std::string &reason, std::function<void(bool confirmed)> done) {
    GtkWidget *dialog = gtk_dialog_new_with_buttons("ORVELIN", nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, "_Anuluj",
                                                    GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    GtkWidget *box = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_set_spacing(GTK_BOX(box), 8);
    GtkWidget *label = gtk_label_new(reason.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_container_add(GTK_CONTAINER(box), label);
    const std::string who = "Hasło użytkownika " + currentUser();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new(who.c_str()));
    GtkWidget *entry = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
    // Together with the default response set above, Enter in the password field acts as OK.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_PASSWORD);
    gtk_container_add(GTK_CONTAINER(box), entry);
    g_signal_connect_data(dialog, "response", G_CALLBACK(&promptEnded), new PromptState{std::move(done), entry},
                          [](gpointer data, GClosure *) { delete static_cast<PromptState *>(data); }, GConnectFlags{});
    gtk_widget_show_all(dialog);
}
