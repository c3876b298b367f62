/* A status register as bit-fields: flags set and cleared, counters in
   fields updated by compound assignment and wrapping at their width. */
//chips 16F877A 16F628A 16F505
//check r_mode r_count r_level r_flags r_spare raw
struct status {
    unsigned ready : 1;
    unsigned error : 1;
    unsigned mode : 3;
    unsigned count : 3;
    unsigned level : 4;
    unsigned spare : 4;
};
struct status st;
unsigned char r_mode, r_count, r_level, r_flags, r_spare;
unsigned int raw;

void main(void)
{
    unsigned char i;
    st.ready = 1;
    st.mode = 5;
    for (i = 0; i < 11; i++) {
        st.count += 1;
        st.level += 3;
        if (st.count == 0) st.error = !st.error;
    }
    st.mode |= 2;
    st.mode ^= 4;
    st.level -= 1;
    st.spare = st.level + st.mode;
    st.level <<= 1;
    r_mode = st.mode;
    r_count = st.count;
    r_level = st.level;
    r_spare = st.spare;
    r_flags = st.ready | st.error << 1;
    raw = *(unsigned int *)&st;
    FINISH();
}
//= r_mode 03
//= r_count 03
//= r_level 00
//= r_flags 03
//= r_spare 03
//= raw 6f 30
