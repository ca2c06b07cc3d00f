#pragma once

// Fixed values of this build.
#define PALLENDO_PRODUCT_MUTEX "{835b674e-e1ac-4a92-906a-6e2247d65041}"
#define PALLENDO_APP_NAME "Pallendo"
#define PALLENDO_REGISTRY_KEY_WORD "OrvoMedia"
#define PALLENDO_PRODUCT_TITLE "Orvo Pallendo"
// The version as the resource text; shown with its commas turned into points.
#define PALLENDO_VERSION_TEXT "1,8,7,261"
constexpr int kVersionParts[4] = {1, 8, 7, 261};

// The maker's support address, web host and donate page.
#define PALLENDO_SUPPORT_ADDRESS "support@orvomedia.example"
#define PALLENDO_SITE_NAME "www.orvomedia.example"
#define PALLENDO_DONATE_PAGE "https://www.orvomedia.example/donate.php"
#define PALLENDO_PRODUCT_ID 11

// The settings key of the program.
#define PALLENDO_PRODUCT_KEY "Software\\OrvoMedia\\Pallendo"
