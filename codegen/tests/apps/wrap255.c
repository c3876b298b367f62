/* Byte counters that run over on purpose: a loop from 250 that stops
   when the index wraps to zero, a down-count through zero, an elapsed
   time taken as the byte difference of two free-running stamps, and a
   comparison that must not be fooled by the wrap. */
//chips 10F200 10F220 12F629 16F84A
//check passes elapsed late wrapsum
unsigned char passes, elapsed, late, wrapsum;

void main(void)
{
    unsigned char i, now, then, due;
    i = 250;
    do {
        passes++;
        wrapsum += i;
    } while (++i);
    for (i = 3; i != 253; i--)
        wrapsum ^= i;
    then = 240;
    now = then + 30;              /* 14 after the wrap */
    elapsed = now - then;
    due = then + 20;
    late = (signed char)(now - due) > 0;
    late |= (unsigned char)(now - then) >= 25 ? 2 : 0;
    FINISH();
}
//= passes 06
//= elapsed 1e
//= late 03
//= wrapsum ea
