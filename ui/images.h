// The interface pictures: buttons, icons, key caps (normal and pressed).
#pragma once

#include <array>

#include <SDL.h>

struct ImagePair {
    SDL_Surface* normal = nullptr;
    SDL_Surface* pressed = nullptr;
};

struct HotSpot {
    const char* label;
    int x;
    int y;
    int w;
    int h;
    int image;
};

constexpr int ui_image_count = 102;
extern std::array<ImagePair, ui_image_count> ui_images;

void build_button_images();
void build_key_images();
void build_button_image(int index, int w, int h);
