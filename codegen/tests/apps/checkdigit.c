/* Check digits a barcode and card terminal verifies: Luhn over a card
   number string, EAN-13 weights 1 and 3, ISBN-10 with 'X' for ten, and
   the Damm algorithm through its 10x10 quasigroup table; each checked
   over good numbers and numbers with one digit changed or two swapped. */
//chips 16F877A 16F887 16F628A 16F690
//check luhn ean isbn damm_digit damm_ok caught
unsigned char luhn[4];
unsigned char ean[3];
unsigned char isbn[3];
unsigned char damm_digit;
unsigned char damm_ok[3];
unsigned char caught;

static const unsigned char damm_tab[10][10] = {
    { 0, 3, 1, 7, 5, 9, 8, 6, 4, 2 },
    { 7, 0, 9, 2, 1, 5, 4, 8, 6, 3 },
    { 4, 2, 0, 6, 8, 7, 1, 3, 5, 9 },
    { 1, 7, 5, 0, 9, 8, 3, 4, 2, 6 },
    { 6, 1, 2, 3, 0, 4, 5, 9, 7, 8 },
    { 3, 6, 7, 4, 2, 0, 9, 5, 8, 1 },
    { 5, 8, 6, 9, 7, 2, 0, 1, 3, 4 },
    { 8, 9, 4, 5, 3, 6, 2, 0, 1, 7 },
    { 9, 4, 3, 8, 6, 1, 7, 2, 0, 5 },
    { 2, 5, 8, 1, 4, 3, 6, 7, 9, 0 },
};

static bit luhn_ok(const char *s)
{
    const char *e = s;
    unsigned char sum = 0, d;
    bit dbl = 0;
    while (*e)
        e++;
    while (e != s) {
        d = *--e - '0';
        if (dbl) {
            d <<= 1;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        dbl = !dbl;
    }
    return sum % 10 == 0;
}

static bit ean13_ok(const char *s)
{
    unsigned int sum = 0;
    unsigned char i;
    for (i = 0; i < 13; i++)
        sum += (s[i] - '0') * (i & 1 ? 3 : 1);
    return sum % 10 == 0;
}

static bit isbn10_ok(const char *s)
{
    unsigned int sum = 0;
    unsigned char i, d;
    for (i = 0; i < 10; i++) {
        d = s[i] == 'X' ? 10 : s[i] - '0';
        sum += d * (10 - i);
    }
    return sum % 11 == 0;
}

static unsigned char damm(const char *s)
{
    unsigned char interim = 0;
    while (*s)
        interim = damm_tab[interim][*s++ - '0'];
    return interim;
}

void main(void)
{
    static const char *const cards[4] = {
        "4539578763621486", "4539578763621487", "79927398713", "4539578763621846",
    };
    unsigned char i;
    char num[8] = "572";
    for (i = 0; i < 4; i++)
        luhn[i] = luhn_ok(cards[i]);
    ean[0] = ean13_ok("4006381333931");
    ean[1] = ean13_ok("4006381333937");
    ean[2] = ean13_ok("9780306406157");
    isbn[0] = isbn10_ok("0306406152");
    isbn[1] = isbn10_ok("080442957X");
    isbn[2] = isbn10_ok("0804429575");
    damm_digit = damm(num);
    num[3] = '0' + damm_digit;
    num[4] = 0;
    damm_ok[0] = damm(num) == 0;
    num[1] = '5';
    damm_ok[1] = damm(num) == 0;
    num[0] = '7', num[1] = '5';
    damm_ok[2] = damm(num) == 0;
    caught = !luhn[1] + !luhn[3] + !ean[1] + !isbn[2] + !damm_ok[1] + !damm_ok[2];
    FINISH();
}
//= luhn 01 00 01 00
//= ean 01 00 01
//= isbn 01 01 00
//= damm_digit 04
//= damm_ok 01 00 00
//= caught 06
