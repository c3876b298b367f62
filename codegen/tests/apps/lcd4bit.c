/* An HD44780 character display in 4-bit mode on port D (data on RD0-RD3,
   RS on RD4, E on RD5) with the datasheet's start-up sequence and its
   waits, lines formatted by sprintf and written through putch, the cursor
   moved by a set-address command; every nibble latched on E's falling
   edge is recorded as the display would see it. */
//chips 16F877A 16F887
//options -D_XTAL_FREQ=4000000
//check latched nlatched ddram cursor portd_last
#include <stdio.h>
#define LCD_RS RD4
#define LCD_E  RD5
#define LCD_DATA PORTD

unsigned char latched[40];
unsigned char nlatched;
unsigned char ddram[32];
unsigned char cursor;
unsigned char portd_last;
static unsigned char half, pending;

/* the display's side: nibbles paired into bytes, commands or characters */
static void lcd_model(unsigned char port)
{
    unsigned char nib = port & 0x0F;
    if (nlatched < sizeof latched)
        latched[nlatched] = port & 0x1F;
    nlatched++;
    if (!half) {
        pending = nib << 4;
        half = 1;
        return;
    }
    half = 0;
    pending |= nib;
    if (port & 0x10) {
        if (cursor < sizeof ddram)
            ddram[cursor] = pending;
        cursor++;
    } else if (pending & 0x80) {
        cursor = pending & 0x7F;
        if (cursor >= 0x40)
            cursor = cursor - 0x40 + 16;
    } else if (pending == 0x01) {
        cursor = 0;
    }
}

static void lcd_strobe(void)
{
    LCD_E = 1;
    __delay_us(1);
    LCD_E = 0;
    lcd_model(PORTD);
    __delay_us(40);
}

static void lcd_nibble(unsigned char n)
{
    LCD_DATA = (LCD_DATA & 0xF0) | (n & 0x0F);
    lcd_strobe();
}

static void lcd_write(unsigned char rs, unsigned char b)
{
    LCD_RS = rs;
    lcd_nibble(b >> 4);
    lcd_nibble(b);
}

static void lcd_cmd(unsigned char c)
{
    lcd_write(0, c);
    if (c <= 3)
        __delay_ms(2);
}

void putch(char c)
{
    lcd_write(1, c);
}

static void lcd_init(void)
{
    TRISD = 0;
    PORTD = 0;
    __delay_ms(15);
    /* three times 8-bit mode, then 4-bit mode, each one nibble */
    lcd_nibble(3); __delay_ms(5);
    lcd_nibble(3); __delay_us(100);
    lcd_nibble(3);
    lcd_nibble(2);
    half = 0;   /* the model pairs nibbles from here on */
    nlatched = 0;
    lcd_cmd(0x28);   /* 4 bits, 2 lines, 5x8 dots */
    lcd_cmd(0x0C);   /* display on, no cursor */
    lcd_cmd(0x06);   /* increment, no shift */
    lcd_cmd(0x01);   /* clear */
}

static void lcd_puts(const char *s)
{
    while (*s)
        putch(*s++);
}

static void lcd_goto(unsigned char row, unsigned char col)
{
    lcd_cmd(0x80 | (row ? 0x40 : 0x00) | col);
}

void main(void)
{
    int temp = -37;   /* tenths of a degree */
    unsigned int volts = 4987;
    char line[17];
    lcd_init();
    sprintf(line, "T%c%d.%dC", temp < 0 ? '-' : '+', (temp < 0 ? -temp : temp) / 10, (temp < 0 ? -temp : temp) % 10);
    lcd_puts(line);
    lcd_goto(1, 2);
    sprintf(line, "%u.%03uV", volts / 1000, volts % 1000);
    lcd_puts(line);
    lcd_goto(0, 12);
    putch('#');
    portd_last = PORTD;
    FINISH();
}
//= latched 02 08 00 0c 00 06 00 01 15 14 12 1d 13 13 12 1e 13 17 14 13 0c 02 13 14 12 1e 13 19 13 18 13 17 15 16 08 0c 12 13 00 00
//= nlatched 26
//= ddram 54 2d 33 2e 37 43 00 00 00 00 00 00 23 00 00 00 00 00 34 2e 39 38 37 56 00 00 00 00 00 00 00 00
//= cursor 0d
//= portd_last 13
