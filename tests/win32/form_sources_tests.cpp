// The forms are written twice, as Qt Designer files for the Qt program and
// as the Win32 program's control tables: each form's controls must agree in
// both (names, kinds, parents, places, captions, fonts, tab order).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qt_forms.h"
#include "ui/win32/form_layout.h"

namespace {

using namespace win32ui;

struct xml_node {
    std::string tag;
    std::map<std::string, std::string> attributes;
    std::string text;  // the character data right inside, entities decoded
    std::vector<xml_node> children;

    // The first child of that tag, nullptr for none.
    const xml_node* child(const std::string& of_tag) const {
        for (const xml_node& c : children)
            if (c.tag == of_tag) return &c;
        return nullptr;
    }
    std::string attribute(const std::string& key) const {
        const auto it = attributes.find(key);
        return it == attributes.end() ? std::string() : it->second;
    }
};

// As much XML as a .ui file holds: the declaration, comments, elements,
// attributes, text and the five named entities. Throws on anything else.
class xml_reader {
public:
    explicit xml_reader(std::string_view text) : text_(text) {}

    xml_node document() {
        skip_prolog();
        return element();
    }

private:
    [[noreturn]] void fail(const char* what) const {
        throw std::runtime_error(std::string(what) + " at byte " + std::to_string(at_));
    }
    bool starts(std::string_view s) const { return text_.substr(at_, s.size()) == s; }
    std::size_t find(std::string_view s) const {
        const std::size_t found = text_.find(s, at_);
        if (found == std::string_view::npos) fail("unterminated markup");
        return found;
    }
    void skip_space() {
        while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos)
            ++at_;
    }
    void skip_prolog() {
        for (;;) {
            skip_space();
            if (starts("<?"))
                at_ = find("?>") + 2;
            else if (starts("<!--"))
                at_ = find("-->") + 3;
            else
                return;
        }
    }
    void expect(char c) {
        if (at_ >= text_.size() || text_[at_] != c) fail("unexpected character");
        ++at_;
    }
    std::string name() {
        const std::size_t start = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) ||
                                      std::string_view("_-:.").find(text_[at_]) != std::string_view::npos))
            ++at_;
        if (at_ == start) fail("name expected");
        return std::string(text_.substr(start, at_ - start));
    }
    std::string decoded(std::string_view raw) const {
        static const std::pair<std::string_view, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        std::string out;
        for (std::size_t i = 0; i < raw.size();) {
            if (raw[i] != '&') {
                out += raw[i++];
                continue;
            }
            bool known = false;
            for (const auto& [entity, c] : entities) {
                if (raw.substr(i, entity.size()) != entity) continue;
                out += c;
                i += entity.size();
                known = true;
                break;
            }
            if (!known) fail("unknown entity");
        }
        return out;
    }
    xml_node element() {
        expect('<');
        xml_node node;
        node.tag = name();
        for (;;) {
            skip_space();
            if (starts("/>")) {
                at_ += 2;
                return node;
            }
            if (starts(">")) {
                ++at_;
                break;
            }
            const std::string key = name();
            skip_space();
            expect('=');
            skip_space();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) fail("quote expected");
            const char quote[2] = {text_[at_++], '\0'};
            const std::size_t end = find(quote);
            node.attributes[key] = decoded(text_.substr(at_, end - at_));
            at_ = end + 1;
        }
        for (;;) {
            if (at_ >= text_.size()) fail("unterminated element");
            if (starts("</")) {
                at_ += 2;
                if (name() != node.tag) fail("mismatched end tag");
                skip_space();
                expect('>');
                return node;
            }
            if (starts("<!--")) {
                at_ = find("-->") + 3;
            } else if (starts("<")) {
                node.children.push_back(element());
            } else {
                const std::size_t end = find("<");
                node.text += decoded(text_.substr(at_, end - at_));
                at_ = end;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// What the two sources say of one control, in words, so that a difference
// shows as two lines side by side.
struct control_facts {
    std::string kind;    // the Qt class
    std::string parent;  // the containing group box, "" for the form
    int left = 0, top = 0, width = 0, height = 0;
    std::string caption;
    bool read_only = false;
    bool tab_stop = false;
    bool bold = false;
    bool underline = false;

    std::string words() const {
        return kind + " in '" + parent + "' at " + std::to_string(left) + "," + std::to_string(top) +
               " size " + std::to_string(width) + "x" + std::to_string(height) + " caption '" + caption +
               "'" + (read_only ? " read-only" : "") + (tab_stop ? " tab-stop" : "") +
               (bold ? " bold" : "") + (underline ? " underlined" : "");
    }
};

struct form_facts {
    std::string name;
    std::string caption;
    int client_width = 0, client_height = 0;
    std::map<std::string, control_facts> controls;
    std::vector<std::string> tab_order;  // the tab stops, as Tab walks them
};

// The Qt class a table's kind is drawn with.
std::string qt_class_of(control_kind kind) {
    switch (kind) {
        case control_kind::group_box: return "QGroupBox";
        case control_kind::label:
        case control_kind::click_label:
        case control_kind::picture: return "QLabel";
        case control_kind::edit:
        case control_kind::read_only_edit: return "QLineEdit";
        case control_kind::memo: return "QPlainTextEdit";
        case control_kind::button: return "QPushButton";
        case control_kind::check_box: return "QCheckBox";
        case control_kind::list_box: return "QListWidget";
        case control_kind::gauge: return "TCGauge";
    }
    return "?";
}

// The controls of one parent in tab order, as the forms create them.
std::vector<int> in_tab_order(const form_layout& form, int parent) {
    std::vector<int> order;
    for (std::size_t i = 0; i < form.count; ++i)
        if (form.controls[i].parent == parent) order.push_back(static_cast<int>(i));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int ta = form.controls[a].tab, tb = form.controls[b].tab;
        if ((ta < 0) != (tb < 0)) return tb < 0;
        return ta >= 0 && ta < tb;
    });
    return order;
}

void walk_tab_stops(const form_layout& form, int parent, std::vector<std::string>& out) {
    for (const int i : in_tab_order(form, parent)) {
        const control_layout& c = form.controls[i];
        if (c.kind == control_kind::group_box)
            walk_tab_stops(form, i, out);
        else if (c.tab_stop)
            out.push_back(c.name);
    }
}

form_facts facts_of_table(const form_layout& form) {
    form_facts facts;
    facts.name = form.name;
    facts.caption = form.caption;
    if (form.client_size) {
        facts.client_width = form.width;
        facts.client_height = form.height;
    }
    for (std::size_t i = 0; i < form.count; ++i) {
        const control_layout& c = form.controls[i];
        control_facts f;
        f.kind = qt_class_of(c.kind);
        f.parent = c.parent < 0 ? "" : form.controls[c.parent].name;
        f.left = c.left;
        f.top = c.top;
        f.width = c.width;
        f.height = c.height;
        f.caption = c.caption != nullptr ? c.caption : "";
        f.read_only = c.kind == control_kind::read_only_edit;
        f.tab_stop = c.tab_stop;
        f.bold = c.font == font_kind::form_bold || c.font == font_kind::splash_bold ||
                 c.font == font_kind::splash_bold_underline;
        f.underline = c.font == font_kind::splash_bold_underline;
        facts.controls[c.name] = f;
    }
    walk_tab_stops(form, -1, facts.tab_order);
    return facts;
}

// The widget's property of that name, nullptr for none.
const xml_node* property(const xml_node& widget, const std::string& name) {
    for (const xml_node& c : widget.children)
        if (c.tag == "property" && c.attribute("name") == name) return &c;
    return nullptr;
}

// The text of the element of that tag inside prop; "" when there is none.
std::string value_text(const xml_node* prop, const char* tag) {
    if (prop == nullptr) return {};
    const xml_node* value = prop->child(tag);
    return value != nullptr ? value->text : std::string();
}

int rect_field(const xml_node* geometry, const char* field) {
    const xml_node* rect = geometry != nullptr ? geometry->child("rect") : nullptr;
    const xml_node* value = rect != nullptr ? rect->child(field) : nullptr;
    return value != nullptr ? std::stoi(value->text) : -1;
}

bool font_flag(const xml_node& widget, const char* flag) {
    const xml_node* font = property(widget, "font");
    return value_text(font != nullptr ? font->child("font") : nullptr, flag) == "true";
}

void read_widgets(const xml_node& parent, const std::string& parent_name, bool parent_is_form,
                  form_facts& facts) {
    for (const xml_node& w : parent.children) {
        if (w.tag != "widget") continue;
        control_facts f;
        f.kind = w.attribute("class");
        f.parent = parent_is_form ? "" : parent_name;
        const xml_node* geometry = property(w, "geometry");
        f.left = rect_field(geometry, "x");
        f.top = rect_field(geometry, "y");
        f.width = rect_field(geometry, "width");
        f.height = rect_field(geometry, "height");
        f.caption = value_text(property(w, f.kind == "QGroupBox" ? "title" : "text"), "string");
        f.read_only = value_text(property(w, "readOnly"), "bool") == "true";
        // The classes that take the focus unless the file says otherwise.
        const bool focusable = f.kind == "QLineEdit" || f.kind == "QPushButton" ||
                               f.kind == "QCheckBox" || f.kind == "QListWidget" ||
                               f.kind == "QPlainTextEdit";
        f.tab_stop = focusable && value_text(property(w, "focusPolicy"), "enum") != "Qt::NoFocus";
        f.bold = font_flag(w, "bold");
        f.underline = font_flag(w, "underline");
        const std::string name = w.attribute("name");
        facts.controls[name] = f;
        read_widgets(w, name, false, facts);
    }
}

form_facts facts_of_ui(std::string_view text) {
    const xml_node ui = xml_reader(text).document();
    const xml_node* form = ui.child("widget");
    if (form == nullptr) throw std::runtime_error("no form widget");
    form_facts facts;
    facts.name = form->attribute("name");
    facts.caption = value_text(property(*form, "windowTitle"), "string");
    const xml_node* geometry = property(*form, "geometry");
    facts.client_width = rect_field(geometry, "width");
    facts.client_height = rect_field(geometry, "height");
    read_widgets(*form, facts.name, true, facts);
    if (const xml_node* stops = ui.child("tabstops"))
        for (const xml_node& stop : stops->children) facts.tab_order.push_back(stop.text);
    return facts;
}

std::vector<std::string> names_of(const form_facts& facts) {
    std::vector<std::string> names;
    for (const auto& [name, f] : facts.controls) names.push_back(name);
    return names;
}

TEST(form_sources, each_form_table_says_what_its_qt_form_file_says) {
    const std::pair<const form_layout*, const char*> pairs[] = {
        {&kMainForm, "main.ui"},
        {&kSearchForm, "formSearchDevice.ui"},
        {&kModuleForm, "formModuleUpdate.ui"},
        {&kSplashForm, "formSplash.ui"},
    };
    for (const auto& [table, file] : pairs) {
        SCOPED_TRACE(file);
        const auto text = std::find_if(std::begin(qt_forms::files), std::end(qt_forms::files),
                                       [&](const qt_forms::file& f) { return f.name == std::string(file); });
        ASSERT_NE(text, std::end(qt_forms::files));
        const form_facts win32 = facts_of_table(*table);
        const form_facts qt = facts_of_ui(text->text);
        EXPECT_EQ(win32.name, qt.name);
        EXPECT_EQ(win32.caption, qt.caption);
        // A form the table gives by its outer size has a client area that
        // the system's frame decides; the file holds only the client area.
        if (table->client_size) {
            EXPECT_EQ(win32.client_width, qt.client_width);
            EXPECT_EQ(win32.client_height, qt.client_height);
        }
        EXPECT_EQ(names_of(win32), names_of(qt));
        for (const auto& [name, facts] : win32.controls) {
            const auto other = qt.controls.find(name);
            if (other == qt.controls.end()) continue;
            EXPECT_EQ(facts.words(), other->second.words()) << name;
        }
        EXPECT_EQ(win32.tab_order, qt.tab_order);
    }
}

}  // namespace
