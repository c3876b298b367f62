/* A menu of constant strings through a table of pointers, a selected
   line copied with padding into a display row, a 2-D char table. */
//chips 16F877A 16F628A
//check row lens initials sel
static const char *const items[] = {"Start", "Settings", "Calibrate", "About", ""};
static const char units[3][4] = {"mV", "mA", "degC"};
char row[17];
unsigned char lens[5];
char initials[6];
unsigned char sel;

static void show(const char *s, const char *unit)
{
    unsigned char i = 0;
    while (*s && i < 10) row[i++] = *s++;
    while (i < 12) row[i++] = ' ';
    for (; i < 16 && *unit; i++) row[i] = *unit++;
    row[i] = 0;
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 5; i++) {
        const char *p = items[i];
        while (*p) p++;
        lens[i] = p - items[i];
        initials[i] = items[i][0] ? items[i][0] : '-';
    }
    sel = 2;
    show(items[sel], units[2]);
    FINISH();
}
//= row 43 61 6c 69 62 72 61 74 65 20 20 20 64 65 67 43 00
//= lens 05 08 09 05 00
//= initials 53 53 43 41 2d 00
//= sel 02
