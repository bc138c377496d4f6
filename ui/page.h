// Pages and menus as data. A page is a description: the box it opens (a
// box with a title strip and a close button, or a plain menu or list box),
// and its elements, each a text field or a picture with what a press on it
// does. This one piece of code draws every page, finds the element a press
// falls on and shows the press; the pages only say what they hold.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "shell/interface.h"
#include "shell/messages.h"
#include "ui/drawing.h"
#include "ui/images.h"

// No picture: the element is a text field.
constexpr int no_image = -1;

// What a press on an element shows before and after its action.
enum class PressLook {
    none,     // the action runs at once (menu and list rows)
    pressed,  // the pressed picture shows on the window, the action runs,
              // and after press_hold_ms the normal picture comes back
};
constexpr Uint32 press_hold_ms = 200;

struct PageElement {
    SDL_Rect place{};  // on the box; a picture's size is the picture's own
    // A text field (when `image` is no_image): drawn with draw_text_field's
    // styles, the text `inset` pixels inside the field.
    std::string text;
    int style = style_grey;
    TTF_Font* font = nullptr;  // null: the 11-point sans
    int inset = 2;
    bool fitted = false;  // a text wider than the field ends with "..."
    // The failure codes of the text's rendering and copy.
    int render_error = sdl_error_text_render;
    int copy_error = sdl_error_text_copy;
    // A picture slot of ui_images, drawn at the place's corner.
    int image = no_image;
    // What a press does; empty: a press on it does nothing.
    std::function<void()> press;
    PressLook look = PressLook::none;
    // With PressLook::pressed: what follows once the normal picture is back
    // (the page drawn again with its new values, say).
    std::function<void()> after_hold;
    // The rectangle (box coordinates) that takes presses strictly inside
    // it, when it is not the element's own: a picture's place at the
    // picture's size, or a field's place.
    std::optional<SDL_Rect> reach;
};

// How a page's box opens.
enum class PageBox {
    titled,  // a box with a title strip and a close button (open_box), at
             // (10, 30) or as near as the window allows; it can be dragged
    plain,   // a menu or a list: a plain box at `place`, no strip
    open,    // drawn into the titled box that is open now (a page drawn
             // again), its title too
};

struct Page {
    int mode = ui_none;  // ui_mode while it is shown
    PageBox box = PageBox::titled;
    SDL_Rect place{};  // plain: where; titled: the size (w, h) only
    std::string title;  // titled: the strip's text
    std::vector<PageElement> elements;
};

// Element makers.
PageElement text_element(SDL_Rect place, std::string text, int style = style_grey);
PageElement picture_element(const HotSpot& spot, std::function<void()> press = {},
                            PressLook look = PressLook::pressed);

// Rows of a menu or a list, one under the other from box y `first_y`,
// `row_height` apart, each a field (x, width, field_height): a press
// anywhere on a row's band (the first one's reaching up to the box's top)
// chooses it, whatever its x inside the box.
struct RowLayout {
    int x;
    int first_y;
    int row_height;
    int width;
    int field_height;
};
PageElement row_element(const RowLayout& layout, int row, std::string text, std::function<void()> press = {},
                        bool fitted = false);
// The height of a box that holds `rows` rows and `margin` pixels more.
constexpr int rows_box_height(const RowLayout& layout, int rows, int margin)
{
    return layout.first_y + layout.row_height * rows + margin;
}

// Opens the page's box, draws its title and elements and sets ui_mode to
// the page's mode. False when no box could be opened or a reported failure
// replaced it (ui_mode is then left as the failure set it).
bool show_page(Page page);

// The page shown now, while ui_mode is its mode (null otherwise).
const Page* shown_page();

// Draws one element onto the open box; false when a reported failure
// replaced the box.
bool draw_page_element(const PageElement& element);

// The element of the shown page that the pointer lies on; -1 for none.
int page_element_at(int mx, int my);

// A press inside the shown page below its title strip (or anywhere in a
// plain box): the element under the pointer acts, with its press look.
void press_shown_page();

// Changes the text of element `index` of the shown page and draws it again.
void set_page_text(int index, std::string text);
// Shows the picture of element `index` of the shown page pressed or normal.
void show_page_picture(int index, bool pressed);
// Shows the picture of a spot's image on the open box, pressed or normal.
void show_spot_picture(const HotSpot& spot, bool pressed);

// Whether (px, py) lies strictly inside the element's reach on a box at
// (box_x, box_y).
bool element_reached(const PageElement& element, int box_x, int box_y, int px, int py);
