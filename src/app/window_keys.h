#pragma once

class CRM;

// The main window's own keys: F5 reloads the page on screen from the database (the order card
// its order, asking first when the card holds unsaved changes).
void install_window_keys(CRM& crm);

// What F5 does.
void refresh_page_on_screen(CRM& crm);
