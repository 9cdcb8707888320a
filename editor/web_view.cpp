/*
 * Takes the Space key away from GTK and gives it to the page. The class's key handler turns a
 * Space press into a script run in the page and reports the event as handled; other keys take the
 * parent web view's usual path.
 */
#include "editor/web_view.h"

#include "editor/web_view_target.h"

struct _OrvelinVarovAUWebView {
    WebKitWebView parent_instance;
};

G_DEFINE_TYPE(OrvelinVarovAUWebView, orvelin_varov_au_web_view, WEBKIT_TYPE_WEB_VIEW)

const char kSpaceKeyScript[] =
    "(function(){"
    "var e=new KeyboardEvent('keydown',{code:'Space',key:' ',bubbles:true,cancelable:true});"
    "if(!window.dispatchEvent(e))return;"
    "var f=document.activeElement;"
    "if(f&&(f.isContentEditable||f.tagName==='TEXTAREA'||f.tagName==='INPUT')&&!f.readOnly&&!f.disabled)"
    "document.execCommand('insertText',false,' ');"
    "})();";

bool isSpaceKey(guint keyval) { return keyval == GDK_KEY_space || keyval == GDK_KEY_KP_Space; }

namespace {

gboolean keyPress(GtkWidget *widget, GdkEventKey *event) {
    if (isSpaceKey(event->keyval)) {
        evaluateInPage(WEBKIT_WEB_VIEW(widget), kSpaceKeyScript);
        // TRUE ends GTK's handling here, so neither the parent web view nor an enclosing widget
        // sees this press and the page gets it once.
        return TRUE;
    }
    return GTK_WIDGET_CLASS(orvelin_varov_au_web_view_parent_class)->key_press_event(widget, event);
}

}  // namespace

static void orvelin_varov_au_web_view_class_init(OrvelinVarovAUWebViewClass *klass) {
    GTK_WIDGET_CLASS(klass)->key_press_event = &keyPress;
}

static void orvelin_varov_au_web_view_init(OrvelinVarovAUWebView *) {}
