/* Settings kept in data EEPROM on a 12F675 with wear levelling: a
   record of a sequence byte, two setting bytes and a check byte is
   written to the next of four slots each time the settings change, the
   newest valid slot is found at start-up by the highest sequence (with
   wrap-around), and a slot damaged by a torn write is skipped. */
//chips 12F675 16F84 16F628A
//check found seq settings slots
#ifdef _12F675
#define SETUP() do { CMCON = 7; ANSEL = 0; } while (0)
#else
#define SETUP() do { } while (0)
#endif
#define SLOTS 4
#define REC 4

unsigned char found, seq, settings[2];
unsigned char slots[SLOTS];

static unsigned char check(unsigned char s, unsigned char a, unsigned char b)
{
    return (unsigned char)(s ^ a ^ b ^ 0xA5);
}

static void save(unsigned char slot, unsigned char s, unsigned char a, unsigned char b)
{
    unsigned char at = slot * REC;
    EEPROM_WRITE(at, s);
    EEPROM_WRITE(at + 1, a);
    EEPROM_WRITE(at + 2, b);
    EEPROM_WRITE(at + 3, check(s, a, b));
}

/* the slot holding the newest valid record, or 0xFF */
static unsigned char newest(void)
{
    unsigned char i, at, s, a, b, c, best = 0xFF, best_seq = 0;
    for (i = 0; i < SLOTS; i++) {
        at = i * REC;
        /* one read a statement: each read writes EEADR first */
        s = EEPROM_READ(at);
        a = EEPROM_READ(at + 1);
        b = EEPROM_READ(at + 2);
        c = EEPROM_READ(at + 3);
        if (check(s, a, b) != c)
            continue;
        slots[i] = s;
        if (best == 0xFF || (signed char)(s - best_seq) > 0) {
            best = i;
            best_seq = s;
        }
    }
    return best;
}

void main(void)
{
    unsigned char n, slot = 0, s = 250, at;
    SETUP();
    for (n = 0; n < SLOTS * REC; n++)
        EEPROM_WRITE(n, 0xFF);
    for (n = 0; n < 7; n++) {           /* sequence numbers wrap past 255 */
        save(slot, s, n * 10, 100 - n);
        slot = (slot + 1) % SLOTS;
        s++;
    }
    EEPROM_WRITE(slot * REC + 1, 0x00); /* a torn write into the next slot */
    EEPROM_WRITE(slot * REC, s);
    found = newest();
    at = found * REC;
    seq = EEPROM_READ(at);
    settings[0] = EEPROM_READ(at + 1);
    settings[1] = EEPROM_READ(at + 2);
    FINISH();
}
//= found 02
//= seq 00
//= settings 3c 5e
//= slots fe ff 00 00
