/* A motion controller's vector operations chosen at run time: functions
   on three-axis int vectors (six bytes) returned by value, called through
   a table of pointers indexed by a command byte, the results chained
   into the next call's arguments, and a long dot product through a
   pointer of another shape. */
//chips 16F877A 16F887 16F628A
//check pos steps dots
struct vec3 {
    int x, y, z;
};

typedef struct vec3 (*vec_op)(struct vec3, struct vec3);

static struct vec3 v_add(struct vec3 a, struct vec3 b) { a.x += b.x; a.y += b.y; a.z += b.z; return a; }
static struct vec3 v_sub(struct vec3 a, struct vec3 b) { a.x -= b.x; a.y -= b.y; a.z -= b.z; return a; }
static struct vec3 v_cross(struct vec3 a, struct vec3 b)
{
    struct vec3 r;
    r.x = a.y * b.z - a.z * b.y;
    r.y = a.z * b.x - a.x * b.z;
    r.z = a.x * b.y - a.y * b.x;
    return r;
}
static struct vec3 v_half(struct vec3 a, struct vec3 b) { a.x = (a.x + b.x) / 2; a.y = (a.y + b.y) / 2; a.z = (a.z + b.z) / 2; return a; }
static long v_dot(struct vec3 a, struct vec3 b) { return (long)a.x * b.x + (long)a.y * b.y + (long)a.z * b.z; }

static const vec_op ops[4] = { v_add, v_sub, v_cross, v_half };
static long (*const dot)(struct vec3, struct vec3) = v_dot;

struct vec3 pos;
struct vec3 steps[6];
long dots[3];

void main(void)
{
    static const unsigned char script[6] = { 0, 0, 2, 3, 1, 2 };
    struct vec3 d = { 3, -4, 5 };
    unsigned char i;
    pos.x = 10;
    pos.y = 20;
    pos.z = -30;
    for (i = 0; i < 6; i++) {
        pos = ops[script[i]](pos, d);
        steps[i] = pos;
        d.x += 1;
        d.z -= 2;
    }
    dots[0] = dot(pos, d);
    dots[1] = dot(ops[2](d, pos), pos);
    dots[2] = dot(ops[0](steps[1], steps[2]), ops[1](steps[3], steps[4]));
    FINISH();
}
//= pos 3d 00 46 fd 90 02
//= steps 0d 00 10 00 e7 ff 11 00 0c 00 ea ff b4 ff 81 ff 80 ff dd ff bf ff c0 ff d6 ff c3 ff c3 ff 3d 00 46 fd 90 02
//= dots 1d fb ff ff 00 00 00 00 f1 01 00 00
