// The settings page.
#pragma once

void draw_settings_page();
void click_settings_page();
