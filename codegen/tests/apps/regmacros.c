/* Register code written with macros the way drivers are: bit masks set,
   cleared, toggled and tested by variable bit numbers on ports, pins
   named through token pasting, a field inserted into a register by mask
   and shift, and a shadow register pushed to the port. */
//chips 16F877A 16F887
//check trace shadow fields tests portb portd
#define BIT_SET(r, n)    ((r) |= (1 << (n)))
#define BIT_CLR(r, n)    ((r) &= ~(1 << (n)))
#define BIT_TGL(r, n)    ((r) ^= (1 << (n)))
#define BIT_TST(r, n)    (((r) >> (n)) & 1)
#define FIELD_SET(r, mask, shift, v) ((r) = ((r) & ~(mask)) | (((v) << (shift)) & (mask)))
#define FIELD_GET(r, mask, shift) (((r) & (mask)) >> (shift))
#define PIN(port, n) R##port##n
#define LED_RED    PIN(D, 2)
#define LED_GREEN  PIN(D, 3)
#define MOTOR_MASK 0x30
#define MOTOR_SHIFT 4

unsigned char trace[12];
unsigned char shadow;
unsigned char fields[4];
unsigned char tests;
unsigned char portb, portd;

void main(void)
{
    unsigned char n, k = 0;
    TRISB = 0;
    TRISD = 0;
    PORTB = 0;
    PORTD = 0;
    for (n = 0; n < 8; n += 3) {
        BIT_SET(PORTB, n);
        trace[k++] = PORTB;
    }
    for (n = 7; n != 0xFF; n -= 2) {
        BIT_TGL(PORTB, n);
        trace[k++] = PORTB;
    }
    BIT_CLR(PORTB, 0);
    trace[k++] = PORTB;
    LED_RED = 1;
    LED_GREEN = !LED_RED;
    trace[k++] = PORTD;
    LED_GREEN = 1;
    LED_RED = 0;
    trace[k++] = PORTD;
    shadow = 0xC3;
    for (n = 0; n < 4; n++) {
        FIELD_SET(shadow, MOTOR_MASK, MOTOR_SHIFT, n + 1);
        fields[n] = (FIELD_GET(shadow, MOTOR_MASK, MOTOR_SHIFT) << 2) ^ shadow;
    }
    PORTD = shadow;
    for (n = 0; n < 8; n++)
        if (BIT_TST(PORTD, n) && !BIT_TST(PORTB, n))
            tests |= 1 << n;
    portb = PORTB;
    portd = PORTD;
    FINISH();
}
//= trace 01 09 49 c9 e9 e1 e3 e2 04 08 00 00
//= shadow c3
//= fields d7 eb ff c3
//= tests 01
//= portb e2
//= portd c3
