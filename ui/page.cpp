/*
 * Draws a page description into the panel box, keeps it, and routes presses to its elements.
 * show_page stores the page in `current` only after all its elements are drawn and the box is
 * still the same one; presses, text changes and picture changes then work on that stored copy.
 * Setting ui_mode to another value is enough to close a page, because the stored one counts as
 * shown only while the modes match. A change of panel_generation during drawing tells that another
 * box has taken the page's place.
 */
#include "ui/page.h"

#include <utility>

#include "shell/app.h"
#include "shell/audio.h"
#include "shell/window.h"
#include "ui/panel.h"

namespace {

// The page on screen; it is the shown one while ui_mode is its mode.
Page current;
// False until the first page is stored, and true from then on. Without it the empty `current`,
// whose mode is ui_none, would count as shown while nothing is open.
bool current_valid = false;

SDL_Surface* picture_of(const PageElement& element, bool pressed)
{
    // no_image (-1) also ends here, so reach_of falls back to the place of a text field.
    if (element.image < 0 || element.image >= ui_image_count)
        return nullptr;
    const ImagePair& pair = ui_images[static_cast<std::size_t>(element.image)];
    return pressed ? pair.pressed : pair.normal;
}

bool draw_picture(const PageElement& element, bool pressed)
{
    PanelLock lock;
    copy_picture(picture_of(element, pressed), panel_surface, element.place.x, element.place.y);
    return true;
}

// The element's field with its text `inset` pixels inside: draw_text_field
// places the text 2 pixels inside the field it is given.
bool draw_field(const PageElement& e)
{
    PanelLock lock;
    TTF_Font* font = e.font ? e.font : font_sans_11;
    // An inset of 10 gives 8: the inner field starts 8 pixels further right and is 8 narrower, so
    // its right edge stays put.
    const int extra = e.inset - 2;
    if (extra > 0) {
        // The fill covers the whole field; the text goes into its inner part.
        draw_text_field_in(panel_surface, "", e.place, e.style, font);
        const SDL_Rect inner = make_rect(e.place.x + extra, e.place.y, e.place.w - extra, e.place.h);
        // The first call has already painted the field in the element's own style; only the bold
        // part of that style is carried over to the text.
        const int plain = e.style >= style_bold ? style_plain + style_bold : style_plain;
        return draw_text_field_in(panel_surface, e.text.c_str(), inner, plain, font, e.render_error, e.copy_error);
    }
    if (e.fitted) {
        // Shortened for drawing only; the element keeps its whole text.
        const std::string shown = fitted_text(e.text.c_str(), font, text_field_visible(e.place.w));
        return draw_text_field_in(panel_surface, shown.c_str(), e.place, e.style, font, e.render_error, e.copy_error);
    }
    return draw_text_field_in(panel_surface, e.text.c_str(), e.place, e.style, font, e.render_error, e.copy_error);
}

SDL_Rect reach_of(const PageElement& element)
{
    if (element.reach)
        return *element.reach;
    // Measured on the normal picture, so the size of the pressed one does not matter.
    if (const SDL_Surface* picture = picture_of(element, false))
        return make_rect(element.place.x, element.place.y, picture->w, picture->h);
    return element.place;
}

bool current_shown() { return current_valid && ui_mode == current.mode; }

}  // namespace

PageElement text_element(SDL_Rect place, std::string text, int style)
{
    PageElement element;
    element.place = place;
    element.text = std::move(text);
    element.style = style;
    return element;
}

PageElement picture_element(const HotSpot& spot, std::function<void()> press, PressLook look)
{
    PageElement element;
    element.place = make_rect(spot.x, spot.y, spot.w, spot.h);
    element.image = spot.image;
    element.press = std::move(press);
    element.look = look;
    return element;
}

PageElement row_element(const RowLayout& layout, int row, std::string text, std::function<void()> press, bool fitted)
{
    PageElement element;
    const int y = layout.first_y + layout.row_height * row;
    element.place = make_rect(layout.x, y, layout.width, layout.field_height);
    element.text = std::move(text);
    element.fitted = fitted;
    element.press = std::move(press);
    // The band from this row's top to the next one's, the first one's from
    // the box's top; strictly inside, so one pixel more on each side.
    const int top = row == 0 ? 0 : y;
    const int bottom = y + layout.row_height;
    // With first_y 4 and row_height 16, row 0 takes box y 0 to 19 and row 1 takes 20 to 35: the
    // bands neither overlap nor leave a gap.
    element.reach = make_rect(-1, top - 1, 0x7FFF, bottom - top + 1);
    return element;
}

bool element_reached(const PageElement& element, int box_x, int box_y, int px, int py)
{
    if (!element.press)
        return false;
    const SDL_Rect r = reach_of(element);
    return strictly_inside(px, py, box_x + r.x, box_y + r.y, r.w, r.h);
}

bool draw_page_element(const PageElement& element)
{
    PanelLock lock;
    if (!panel_surface)
        return false;
    // Drawing a text can report a failure that opens another box, which shows as a changed
    // generation.
    const int box = panel_generation;
    if (element.image != no_image)
        draw_picture(element, false);
    else
        draw_field(element);
    return panel_generation == box;
}

bool show_page(Page page)
{
    PanelLock lock;
    bool opened = false;
    switch (page.box) {
    case PageBox::titled: opened = open_box(page.place.w, page.place.h); break;
    case PageBox::plain: opened = replace_panel(page.place); break;
    case PageBox::open: opened = panel_surface != nullptr; break;
    }
    if (!opened)
        return false;
    // Read after the box is opened, so that only a later replacement counts as a change.
    const int box = panel_generation;
    if (page.box != PageBox::plain)
        draw_box_title(page.title.c_str());
    for (const PageElement& element : page.elements) {
        if (panel_generation != box)
            return false;  // a failure report replaced the page
        draw_page_element(element);
    }
    // The test in the loop runs before each element, so a failure in the last one is caught here.
    if (panel_generation != box)
        return false;
    current = std::move(page);
    current_valid = true;
    ui_mode = current.mode;
    return true;
}

const Page* shown_page() { return current_shown() ? &current : nullptr; }

int page_element_at(int mx, int my)
{
    if (!current_shown())
        return -1;
    int box_x, box_y;
    {
        PanelLock lock;
        box_x = panel_rect.x;
        box_y = panel_rect.y;
    }
    // Where reaches overlap, the element earlier in the list wins; those without an action are
    // passed over.
    for (std::size_t i = 0; i < current.elements.size(); ++i)
        if (element_reached(current.elements[i], box_x, box_y, mx, my))
            return static_cast<int>(i);
    return -1;
}

void press_shown_page()
{
    const int index = page_element_at(mouse_x, mouse_y);
    if (index < 0)
        return;
    // The actions change machine state and settings that the emulation
    // reads: between two processor steps.
    EmulationLock emulation;
    // Copied: the action may show another page in place of this one.
    const PageElement element = current.elements[static_cast<std::size_t>(index)];
    // Kept apart from `current`, which the action may overwrite. A page that shows itself again
    // keeps its mode and so still gets the steps after the hold.
    const int mode = current.mode;
    if (element.look == PressLook::none) {
        element.press();
        return;
    }
    show_page_picture(index, true);
    // Brings the pressed picture to the window before the action runs.
    refresh_screen();
    element.press();
    SDL_Delay(press_hold_ms);
    if (!current_shown() || current.mode != mode)
        return;  // the action closed the page or opened another one
    show_page_picture(index, false);
    if (element.after_hold)
        element.after_hold();
}

void set_page_text(int index, std::string text)
{
    if (!current_shown() || index < 0 || index >= static_cast<int>(current.elements.size()))
        return;
    PageElement& element = current.elements[static_cast<std::size_t>(index)];
    // Stored in `current` too, so later drawing of this element uses the new text.
    element.text = std::move(text);
    draw_page_element(element);
}

void show_page_picture(int index, bool pressed)
{
    if (!current_shown() || index < 0 || index >= static_cast<int>(current.elements.size()))
        return;
    draw_picture(current.elements[static_cast<std::size_t>(index)], pressed);
}

// Works from the spot alone: it neither needs a shown page nor changes the stored one.
void show_spot_picture(const HotSpot& spot, bool pressed)
{
    PageElement element;
    element.place = make_rect(spot.x, spot.y, spot.w, spot.h);
    element.image = spot.image;
    draw_picture(element, pressed);
}
