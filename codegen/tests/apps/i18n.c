/* Messages in several languages as a product's display code keeps them:
   per-language const arrays of const string pointers, a const array of
   pointers to those arrays indexed by the chosen language, a helper
   returning a message by language and id, and a fallback to English
   where a translation is missing. */
//chips 16F877A 16F628A
//check line lens missing
#include <string.h>
enum { MSG_HELLO, MSG_TEMP, MSG_ALARM, MSG_BYE, MSG_COUNT };
enum { LANG_EN, LANG_DE, LANG_FR, LANG_COUNT };
static const char *const en[MSG_COUNT] = {"Hello", "Temp", "Alarm!", "Bye"};
static const char *const de[MSG_COUNT] = {"Hallo", "Temperatur", "Alarm!", 0};
static const char *const fr[MSG_COUNT] = {"Bonjour", 0, "Alerte", "Salut"};
static const char *const *const languages[LANG_COUNT] = {en, de, fr};
char line[64];
unsigned char lens[LANG_COUNT * MSG_COUNT];
unsigned char missing;

static const char *message(unsigned char lang, unsigned char id)
{
    const char *const *table = languages[lang < LANG_COUNT ? lang : LANG_EN];
    const char *s = table[id];
    if (!s) {
        missing++;
        s = en[id];
    }
    return s;
}

void main(void)
{
    unsigned char l, m, k = 0;
    for (l = 0; l < LANG_COUNT; l++)
        for (m = 0; m < MSG_COUNT; m++)
            lens[k++] = strlen(message(l, m));
    strcpy(line, message(LANG_DE, MSG_TEMP));
    strcat(line, "/");
    strcat(line, message(LANG_FR, MSG_TEMP));
    strcat(line, "/");
    strcat(line, message(7, MSG_ALARM));
    strcat(line, "/");
    strcat(line, *(languages[LANG_FR] + MSG_HELLO));
    strcat(line, "/");
    strcat(line, languages[LANG_DE][MSG_BYE] ? "?" : message(LANG_DE, MSG_BYE));
    FINISH();
}
//= line 54 65 6d 70 65 72 61 74 75 72 2f 54 65 6d 70 2f 41 6c 61 72 6d 21 2f 42 6f 6e 6a 6f 75 72 2f 42 79 65 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= lens 05 04 06 03 05 0a 06 03 07 04 06 05
//= missing 04
