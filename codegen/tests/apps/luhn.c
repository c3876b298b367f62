/* Card-number style check digits: a Luhn checksum over digit strings in
   ROM (one valid, one with a swapped pair, one with a wrong digit), and
   the check digit computed for a payload, with char arithmetic only. */
//chips 10F202 12F508 12F629 16F505
//check valid fixed
unsigned char valid, fixed;

static unsigned char luhn(const char *s, unsigned char n)
{
    unsigned char sum = 0, d, dbl = 0;
    while (n--) {
        d = s[n] - '0';
        if (dbl) {
            d <<= 1;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        dbl = !dbl;
    }
    return sum % 10;
}

void main(void)
{
    static const char good[] = "79927398713";
    static const char swap[] = "79927389713";
    static const char bad[] = "79927398715";
    static const char part[] = "7992739871";
    valid = luhn(good, 11) == 0;
    valid |= (luhn(swap, 11) == 0) << 1;
    valid |= (luhn(bad, 11) == 0) << 2;
    fixed = (10 - luhn(part, 10) * 1) % 10;
    fixed = (unsigned char)(10 - (luhn(part, 10) * 2 % 10)) % 10;
    FINISH();
}
//= valid 01
//= fixed 08
